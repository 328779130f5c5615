/*
 * Supplies what the editor's popups share: palette-derived colours, positions around a selection,
 * the panel and row widgets, and a handle that shows a popup through the overlay host. The
 * handle's work lives in a shared state, so a popup can be closed from within, by the editor
 * service or by an opener that has long returned. build() replaces the previous popup, raises the
 * focus hold if asked to, makes the content, inserts it and registers it with its owner. However
 * the popup goes, the same clean-up releases the hold and the registration.
 */
#include "list_and_overlay/overlay_utils.h"

#include "editor_state/editor_state.h"
#include "extensions/services/keep_editor_focus_notifier.h"
#include "list_and_overlay/overlay_host.h"
#include "service/editor_service.h"
#include "service/editor_view_host.h"

#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace scrivlet {

namespace {

QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace

OverlayTheme OverlayTheme::of(const QWidget* widget)
{
    const QPalette palette = widget ? widget->palette() : QPalette();
    const bool dark = isDark(palette);
    OverlayTheme theme;
    theme.cardColor = palette.color(QPalette::Base);
    theme.labelColor = palette.color(QPalette::Text);
    theme.iconColor = dark ? QColor(Qt::white) : QColor(0, 0, 0, 221);
    theme.hoverColor = withAlpha(dark ? QColor(Qt::white) : QColor(Qt::black), 10);
    theme.errorColor = dark ? QColor(0xff, 0xb4, 0xab) : QColor(0xb0, 0x00, 0x20);
    return theme;
}

OverlayPosition positionFromRect(const QRectF& rect, const QRectF& editorBox)
{
    const qreal editorBottom = editorBox.top() + editorBox.height();
    OverlayPosition position;
    // For an editor box from 100 to 700, a rectangle with top 540 and centre 550 lies past 500, so
    // the popup goes above it: bottom is 700 - 540 - 5 = 155, counted up from the editor's bottom
    // edge.
    if (rect.center().y() > editorBottom - 200)
        position.bottom = editorBottom - rect.top() - 5;
    else
        position.top = rect.bottom() + 5;
    position.left = rect.left() + 10;
    return position;
}

OverlayPosition editorToWindowPosition(const OverlayPosition& inEditor, const QRectF& editorBox,
                                       const QSize& windowSize)
{
    OverlayPosition position;
    position.left = inEditor.left;
    position.top = inEditor.top;
    // Distances from the far edges have to be measured again: 50 from the right of an editor at
    // left 100 and 700 wide is x 750, which in a window of 1000 is 250 from its right.
    if (inEditor.right)
        position.right =
            windowSize.width() - (editorBox.left() + editorBox.width() - *inEditor.right);
    if (inEditor.bottom)
        position.bottom =
            windowSize.height() - (editorBox.top() + editorBox.height() - *inEditor.bottom);
    return position;
}

QWidget* editorWidgetOf(const EditorState& editorState)
{
    auto& service = EditorService::of(const_cast<EditorState&>(editorState));
    // The host is reached as an interface; the cast across to QWidget gives null when it is absent
    // or is no widget.
    return dynamic_cast<QWidget*>(service.host());
}

QRectF boxInWindow(const QWidget* widget)
{
    if (!widget)
        return {};
    const QWidget* window = widget->window();
    const QPoint topLeft = widget->mapTo(window, QPoint(0, 0));
    return QRectF(topLeft, widget->size());
}

OverlayPosition positionFromRect(const QRectF& rect, const EditorState& editorState)
{
    const QWidget* editor = editorWidgetOf(editorState);
    const QRectF box = editor ? boxInWindow(editor) : QRectF();
    return positionFromRect(rect, box);
}

OverlayDecoration buildOverlayDecoration(const QWidget* context)
{
    OverlayDecoration decoration;
    decoration.color = OverlayTheme::of(context).cardColor;
    return decoration;
}

OverlayButtonStyle buildOverlayButtonStyle(const QWidget* context)
{
    OverlayButtonStyle style;
    style.hoverColor = OverlayTheme::of(context).hoverColor;
    return style;
}

OverlayPanel::OverlayPanel(OverlayDecoration decoration, QWidget* parent)
    : QWidget(parent), m_decoration(std::move(decoration))
{
    // The effect draws the shadow from what paintEvent() leaves opaque, so it follows the rounded
    // corners.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(m_decoration.shadowBlur);
    shadow->setOffset(m_decoration.shadowOffset);
    shadow->setColor(m_decoration.shadowColor);
    setGraphicsEffect(shadow);
}

void OverlayPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_decoration.radius, m_decoration.radius);
    painter.fillPath(path, m_decoration.color);
}

OverlayPanel* basicOverlay(const QWidget* context, const QList<QWidget*>& children, int height,
                           int width)
{
    // Made without a parent: whoever receives the panel has to give it one, as inserting it in the
    // overlay host does.
    auto* panel = new OverlayPanel(buildOverlayDecoration(context));
    panel->setFixedSize(width, height);
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(4, 6, 4, 6);
    outer->setSpacing(0);

    auto* scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // Viewport and column stay unfilled so that the panel's card colour shows through.
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Rows keep their own height at the top instead of spreading over a taller column.
    layout->setAlignment(Qt::AlignTop);
    for (QWidget* child : children)
        layout->addWidget(child);
    scroll->setWidget(column);
    column->setAutoFillBackground(false); // setWidget turns it on
    outer->addWidget(scroll);
    return panel;
}

OverlayButton::OverlayButton(QWidget* icon, const QString& label, OverlayButtonStyle style,
                             QWidget* parent)
    : QAbstractButton(parent), m_label(new QLabel(label, this)), m_style(std::move(style))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setText(label);
    setAccessibleName(label);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);
    if (icon) {
        icon->setParent(this);
        // Icon and label let the mouse through, so the press lands on the button wherever it
        // falls.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(icon, 0, Qt::AlignVCenter);
    }
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setWordWrap(false);
    // The label's text width is ignored in the layout, so a long label is cut off rather than
    // widening the row.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_label, 1, Qt::AlignVCenter);
    setFixedHeight(36);
}

QSize OverlayButton::sizeHint() const
{
    return {QAbstractButton::sizeHint().width(), 36};
}

void OverlayButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(path, m_style.backgroundFor(m_hovered));
}

void OverlayButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void OverlayButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

EditorOverlayTitle::EditorOverlayTitle(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    setFont(bold);
    setIndent(8);
}

QRect placeAt(const OverlayPosition& position, const QSize& hostSize, const QSize& contentSize)
{
    // Yields start and size along one axis. In a host of 600, start 10 and end 20 stretch the
    // content to 570 whatever its size; end 155 alone with size 100 starts it at 345; neither puts
    // it at 0. Ends that meet or cross give a size of 0, not a negative one.
    auto axis = [](const std::optional<qreal>& start, const std::optional<qreal>& end, int host,
                   int size) -> std::pair<int, int> {
        if (start && end)
            return {qRound(*start), qMax(0, host - qRound(*start) - qRound(*end))};
        if (start)
            return {qRound(*start), size};
        if (end)
            return {host - qRound(*end) - size, size};
        return {0, size};
    };
    const auto [x, w] = axis(position.left, position.right, hostSize.width(), contentSize.width());
    const auto [y, h] =
        axis(position.top, position.bottom, hostSize.height(), contentSize.height());
    return QRect(x, y, w, h);
}

// Can outlive the handle, because the dismiss callback of the shown layer owns it too. Closers
// handed to others hold it weakly, so they do nothing once it is gone.
struct FullScreenOverlayEntry::State {
    OverlayPosition position;
    Builder builder;
    bool tapToDismiss = true;
    std::function<void()> dismissCallback;
    QPointer<QWidget> content;
    QPointer<OverlayHost> host;
    QPointer<EditorState> owner;
    bool keepEditorFocus = false;
    std::optional<KeepEditorFocusHold> hold;
    // 0 while nothing is registered with the service.
    quint64 popupId = 0;

    void remove()
    {
        // Removing emits removed(), which already runs ended(); the call below then repeats it
        // without effect, and covers a host or content that is gone.
        if (content && host)
            host->remove(content);
        ended();
    }
    // The shown popup is gone, whichever way: nothing of it stays registered or held.
    void ended()
    {
        content = nullptr;
        hold.reset();
        if (popupId && owner)
            EditorService::of(*owner).removePopup(popupId);
        popupId = 0;
    }
};

FullScreenOverlayEntry::FullScreenOverlayEntry(OverlayPosition position, Builder builder,
                                               bool tapToDismiss,
                                               std::function<void()> dismissCallback)
    : m_state(std::make_shared<State>())
{
    m_state->position = position;
    m_state->builder = std::move(builder);
    m_state->tapToDismiss = tapToDismiss;
    m_state->dismissCallback = std::move(dismissCallback);
}

void FullScreenOverlayEntry::belongTo(EditorState& editorState, bool keepEditorFocus)
{
    m_state->owner = &editorState;
    m_state->keepEditorFocus = keepEditorFocus;
}

OverlayEntry* FullScreenOverlayEntry::build(QWidget* anchor)
{
    // One handle shows at most one popup, so an earlier one goes first.
    remove();
    // Raised before the content exists: a content that takes the focus as it is made must not
    // make the editor drop its selection.
    if (m_state->keepEditorFocus)
        m_state->hold.emplace();
    OverlayHost* host = OverlayHost::of(anchor);
    QWidget* content = m_state->builder();
    if (!content) {
        m_state->hold.reset();
        return nullptr;
    }
    m_state->content = content;
    m_state->host = host;
    OverlayHost::Options options;
    options.dismissible = m_state->tapToDismiss;
    // The callback owns the state, so an outside press still reaches the dismiss callback after
    // the opener has let go of this handle.
    options.onDismiss = [state = m_state, content = QPointer<QWidget>(content)] {
        if (state->content != content || !content)
            return;
        // Closed first, so the callback finds isShown() false and may build again.
        state->remove();
        if (state->dismissCallback)
            state->dismissCallback();
    };
    const OverlayPosition position = m_state->position;
    auto placement = [position](const QSize& hostSize, QWidget* widget) {
        QSize size = widget->size();
        // A widget that has no size yet takes its hint, at least its minimum; a fixed-size one
        // keeps that size. After the first placement the current size counts, so content that
        // grows has to resize itself before asking for a relayout, as LinkMenu does with
        // adjustSize().
        if (size.isEmpty() || !widget->testAttribute(Qt::WA_Resized))
            size = widget->sizeHint().expandedTo(widget->minimumSize());
        if (widget->minimumSize() == widget->maximumSize())
            size = widget->minimumSize();
        return placeAt(position, hostSize, size);
    };
    OverlayEntry* entry = host->insert(content, std::move(placement), std::move(options));
    // Removed by whoever (this handle, the host, an owner's close) or destroyed with its window:
    // either way the popup has ended.
    const auto ended = [weak = std::weak_ptr<State>(m_state),
                        content = QPointer<QWidget>(content)] {
        // The comparison keeps a late signal from an earlier layer, whose content has been
        // replaced, from ending the current popup.
        if (const auto state = weak.lock(); state && state->content == content)
            state->ended();
    };
    QObject::connect(entry, &OverlayEntry::removed, entry, ended);
    QObject::connect(entry, &QObject::destroyed, ended);
    // Registered once the layer exists; the weak closer lets the editor service close the popup
    // without keeping its state alive.
    if (m_state->owner)
        m_state->popupId = EditorService::of(*m_state->owner)
                               .addPopup(content, [weak = std::weak_ptr<State>(m_state)] {
                                   if (const auto state = weak.lock())
                                       state->remove();
                               });
    return entry;
}

void FullScreenOverlayEntry::remove()
{
    m_state->remove();
}

std::function<void()> FullScreenOverlayEntry::remover() const
{
    // Can be called repeatedly or after the popup has gone: it then finds no state or no content
    // and changes nothing.
    return [weak = std::weak_ptr<State>(m_state)] {
        if (const auto state = weak.lock())
            state->remove();
    };
}

bool FullScreenOverlayEntry::isShown() const
{
    // ended() clears the pointer, so this turns false as soon as the popup closes, before the
    // widgets are deleted.
    return !m_state->content.isNull();
}

QWidget* FullScreenOverlayEntry::content() const
{
    return m_state->content.data();
}

const OverlayPosition& FullScreenOverlayEntry::position() const
{
    return m_state->position;
}

} // namespace scrivlet
