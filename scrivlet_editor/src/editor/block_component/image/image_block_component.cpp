/*
 * Shows an image node through a ResizableImage child. Node attributes flow into the child, and the
 * width it reports after a drag flows back to the node through a transaction. The child is made
 * during the first layout; later rebuilds only hand it new settings. Layout asks the child for its
 * size, places it by alignment and sets m_laidOut, without which the cursor, selection and block
 * rectangles come back empty.
 */
#include "editor/block_component/image/image_block_component.h"

#include "scrivlet/core/attribute_numbers.h"

#include "editor/block_component/image/resizable_image.h"
#include "editor_state/editor_state.h"
#include "extensions/blocks/image_node.h"
#include "service/editor_service.h"

namespace scrivlet {

namespace {

// A size no picture can have (negative, or past any screen) reads as absent.
std::optional<double> numberAttribute(const Node& node, const std::string& key)
{
    return numberInRange(node.attributesRef().find(key), 0, 100000);
}

} // namespace

ImageBlockComponentWidget::ImageBlockComponentWidget(NodePtr node, EditorService* service,
                                                     BlockComponentConfiguration configuration,
                                                     bool showMenu)
    : BlockComponentWidget(std::move(node), service, std::move(configuration)), m_showMenu(showMenu)
{
    // The id is kept so that the destructor can remove the listener; the QPointer check covers a
    // call that comes after the widget is gone.
    m_editableListener = editorState().editableNotifier().addListener([self = QPointer(this)] {
        if (self)
            self->markDirty();
    });
}

ImageBlockComponentWidget::~ImageBlockComponentWidget()
{
    // The editor state must outlive this widget, because its notifier is still used here.
    editorState().editableNotifier().removeListener(m_editableListener);
}

void ImageBlockComponentWidget::rebuildContent()
{
    // The picture view is made at the first layout, once the view sits in its window.
    if (m_image)
        ensureImage();
}

// Alignment, height and editability are passed to the child on every call. The url and width go in
// only when it is created; from then on the child keeps its own width.
void ImageBlockComponentWidget::ensureImage()
{
    const Node& n = *node();
    const QString url = n.attributesRef().string(ImageBlockKeys::url);
    const auto alignment = imageAlignmentFromText(n.attributesRef().string(ImageBlockKeys::align));
    const auto height = numberAttribute(n, ImageBlockKeys::height);
    const bool editable = editorState().editable();
    auto onResize = [self = QPointer(this)](double width) {
        if (self)
            self->onResize(width);
    };
    if (!m_image) {
        const double width =
            numberAttribute(n, ImageBlockKeys::width).value_or(window() ? window()->width() : 0);
        m_image = new ResizableImage(url, width, height, alignment, editable, onResize, this);
        m_image->highlight = [this] { return blockHighlight(); };
        m_image->onNeedsLayout = [self = QPointer(this)] {
            if (self)
                self->markNeedsLayout();
        };
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        m_image->show();
    } else {
        m_image->update(height, alignment, editable, onResize);
    }
}

int ImageBlockComponentWidget::layoutContent(int width)
{
    if (!m_image)
        ensureImage();
    const QMargins padding = configuration().padding(*node());
    // A block narrower than its padding gives 0 here, not a negative width.
    const int available = qMax(0, width - padding.left() - padding.right());
    // A window-wide width is stretched to the block at most.
    const int imageWidth = qMin(available, int(std::lround(m_image->viewWidth())));
    // Taken from the limited width, so a picture narrowed to fit keeps its proportions unless the
    // node sets a height.
    const int imageHeight = m_image->viewHeight(imageWidth);
    // For a block 800 wide with 10 of padding on each side, 780 is available. A picture 300 wide
    // then starts at x 10 when left, 490 when right and 250 when centred.
    int x = padding.left();
    switch (m_image->alignment()) {
    case ImageAlignment::left:
        break;
    case ImageAlignment::right:
        x += available - imageWidth;
        break;
    case ImageAlignment::center:
        x += (available - imageWidth) / 2;
        break;
    }
    m_image->setGeometry(x, padding.top(), imageWidth, imageHeight);
    m_content = QRect(padding.left(), padding.top(), available, imageHeight);
    m_laidOut = true;
    return padding.top() + imageHeight + padding.bottom();
}

// Reached from the child's dragEnd, which has already applied the minimum width.
void ImageBlockComponentWidget::onResize(double width)
{
    auto transaction = editorState().transaction();
    transaction.updateNode(node(), Attributes{{ImageBlockKeys::width, width}});
    editorState().apply(transaction);
}

// The child calls this each time it paints, so the colour follows the current selection.
// Selections of another type give none, even when they cover this block.
std::optional<QColor> ImageBlockComponentWidget::blockHighlight() const
{
    const auto& selection = editorState().selection();
    if (!selection || editorState().selectionType() != SelectionType::block)
        return std::nullopt;
    if (!node()->path().inSelection(selection, true))
        return std::nullopt;
    return service()->editorStyle().selectionColor;
}

std::optional<QRectF> ImageBlockComponentWidget::getCursorRectInPosition(const Position&,
                                                                         bool) const
{
    if (!m_laidOut)
        return std::nullopt;
    return QRectF(-width() / 2.0, 0, width(), height());
}

std::vector<QRectF> ImageBlockComponentWidget::getRectsInSelection(const Selection&, bool) const
{
    if (!m_laidOut)
        return {};
    // A child's geometry is already in this widget's coordinates, so it needs no mapping.
    if (m_image)
        return {QRectF(m_image->geometry())};
    return {QRectF(QPointF(), QSizeF(size()))};
}

QPointF ImageBlockComponentWidget::localToGlobal(const QPointF& point, bool) const
{
    // The result is relative to the top-level window, not to the screen.
    return QPointF(mapTo(window(), QPoint(0, 0))) + point;
}

QRectF ImageBlockComponentWidget::getBlockRect(bool) const
{
    if (!m_laidOut)
        return {};
    return QRectF(QPointF(), QSizeF(m_content.size()));
}

BlockComponentWidget* ImageBlockComponentBuilder::build(const BlockComponentContext& context)
{
    return new ImageBlockComponentWidget(context.node, context.service, configuration, showMenu);
}

} // namespace scrivlet
