/*
 * Ties an image node to the picture widget that shows it. Data runs in a circle: the node's
 * attributes become settings for the picture, and a resize goes back into the node as a
 * transaction, from where the next rebuild reads it. Layout places the picture and records its
 * selection box, which painting uses; until the first layout the cursor, selection and block
 * rectangles are empty. The builder gives the widgets it creates the loader for vault pictures.
 */
#include "features/notes/presentation/widgets/editor/image/varnel_image_block_component.h"

#include "core/storage/image_repository.h"
#include "core/theme/app_colors_context.h"
#include "editor_state/editor_state.h"
#include "extensions/blocks/image_node.h"
#include "scrivlet/core/attribute_numbers.h"
#include "service/editor_service.h"

#include <QPainter>
#include <QPainterPath>

namespace varnel {

namespace {

using scrivlet::ImageBlockKeys;

// A fixed height beyond this is taken as absent: it could only come from a damaged document.
constexpr double kMaxImageHeight = 100'000;

QCoro::Task<QByteArray> loadFromRepository(std::shared_ptr<ImageRepository> repository,
                                           QString imageId)
{
    // The repository stays alive in this frame for as long as the load runs.
    QByteArray bytes = co_await repository->loadImageBytes(imageId);
    co_return bytes;
}

} // namespace

VarnelImageBlockComponentWidget::VarnelImageBlockComponentWidget(
    scrivlet::NodePtr node, scrivlet::EditorService* service,
    scrivlet::BlockComponentConfiguration configuration, VaultImageLoader loader)
    : BlockComponentWidget(std::move(node), service, std::move(configuration))
{
    // The callbacks hold a guarded pointer to the block, so a call that arrives after its
    // destruction does nothing.
    m_image = new FixedResizableImage(
        settingsFromNode(),
        [self = QPointer(this)](double width) {
            if (self)
                self->onResize(width);
        },
        std::move(loader), this);
    m_image->onNeedsLayout = [self = QPointer(this)] {
        if (self)
            self->markNeedsLayout();
    };
    m_image->afterFrame = [self = QPointer(this)](std::function<void()> callback) {
        if (self)
            self->editorState().scheduleAfterNextFrame(std::move(callback));
    };
    m_image->show();
    // Whether the editor is editable is not a node attribute, so it needs its own listener;
    // marking the block dirty lets settingsFromNode read the new state.
    m_editableListener = editorState().editableNotifier().addListener([self = QPointer(this)] {
        if (self)
            self->markDirty();
    });
}

VarnelImageBlockComponentWidget::~VarnelImageBlockComponentWidget()
{
    // The callback is registered with the editor state's notifier, not with this widget, so it has
    // to be taken out by its id.
    editorState().editableNotifier().removeListener(m_editableListener);
}

// Serves both the construction and each rebuild, so the picture gets the same reading of the node
// in both cases.
FixedResizableImage::Settings VarnelImageBlockComponentWidget::settingsFromNode() const
{
    const auto& attributes = node()->attributesRef();
    FixedResizableImage::Settings settings;
    settings.src = attributes.string(ImageBlockKeys::url);
    settings.alignment = scrivlet::imageAlignmentFromText(attributes.string(ImageBlockKeys::align));
    settings.width = scrivlet::finiteNumber(attributes.find(ImageBlockKeys::width));
    settings.height =
        scrivlet::numberInRange(attributes.find(ImageBlockKeys::height), 0, kMaxImageHeight);
    settings.editable = editorState().editable();
    return settings;
}

void VarnelImageBlockComponentWidget::rebuildContent()
{
    m_image->update(settingsFromNode());
}

int VarnelImageBlockComponentWidget::layoutContent(int width)
{
    const QMargins padding = configuration().padding(*node());
    // With width 600, 10 of padding on each side and the inset of 2, the picture gets 600 - 20 - 4
    // = 576. A very narrow block gives 0 instead of a negative width.
    const int inner = qMax(0, width - padding.left() - padding.right() - 2 * pictureInset);
    const int height = m_image->layoutForWidth(inner);
    m_image->setGeometry(padding.left() + pictureInset, padding.top() + pictureInset, inner,
                         height);
    // The box is larger than the picture by the inset on each side: a picture of 576 by 300 gives
    // 580 by 304. With 5 of padding above and below, the returned block height is 314.
    m_selectionBox =
        QRect(padding.left(), padding.top(), inner + 2 * pictureInset, height + 2 * pictureInset);
    m_laidOut = true;
    return padding.top() + m_selectionBox.height() + padding.bottom();
}

bool VarnelImageBlockComponentWidget::inSelection() const
{
    return node()->path().inSelection(editorState().selection());
}

void VarnelImageBlockComponentWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& selection = editorState().selection();
    // Two backgrounds are possible, and both may be drawn: this one covers the block less its
    // margin for a selection of block type, the later one only the picture's box. The picture is a
    // child widget and so appears above them.
    if (selection && editorState().selectionType() == scrivlet::SelectionType::block &&
        node()->path().inSelection(selection, true)) {
        QPainterPath highlight;
        highlight.addRoundedRect(getBlockRect().marginsRemoved(
                                     QMarginsF(configuration().blockSelectionAreaMargin(*node()))),
                                 4, 4);
        painter.fillPath(highlight, service()->editorStyle().selectionColor);
    }
    if (inSelection()) {
        QPainterPath box;
        box.addRoundedRect(QRectF(m_selectionBox), 4, 4);
        painter.fillPath(box, AppColorsContext::colors(this).editorSelection);
    }
}

// The picture is not changed directly here; the new width reaches it through the node's
// attributes.
void VarnelImageBlockComponentWidget::onResize(double width)
{
    auto transaction = editorState().transaction();
    transaction.updateNode(node(), scrivlet::Attributes{{ImageBlockKeys::width, width}});
    editorState().apply(transaction);
}

// The position is ignored, as the block is one unit. A block 600 wide gives a rectangle from x =
// -300 to 300, centred on its left edge.
std::optional<QRectF>
VarnelImageBlockComponentWidget::getCursorRectInPosition(const scrivlet::Position&, bool) const
{
    if (!m_laidOut)
        return std::nullopt;
    return QRectF(-width() / 2.0, 0, width(), height());
}

// Whatever part is asked for, the answer is the whole widget.
std::vector<QRectF> VarnelImageBlockComponentWidget::getRectsInSelection(const scrivlet::Selection&,
                                                                         bool) const
{
    if (!m_laidOut)
        return {};
    return {QRectF(QPointF(), QSizeF(size()))};
}

// Global means the coordinates of the containing window, not of the screen.
QPointF VarnelImageBlockComponentWidget::localToGlobal(const QPointF& point, bool) const
{
    return QPointF(mapTo(window(), QPoint(0, 0))) + point;
}

QRectF VarnelImageBlockComponentWidget::getBlockRect(bool) const
{
    if (!m_laidOut)
        return {};
    return QRectF(QPointF(), QSizeF(size()));
}

VarnelImageBlockComponentBuilder::VarnelImageBlockComponentBuilder(
    std::shared_ptr<ImageRepository> repository,
    scrivlet::BlockComponentConfiguration configuration)
    : BlockComponentBuilder(std::move(configuration))
{
    // The lambda is not a coroutine itself: it passes the shared pointer by value to
    // loadFromRepository, so a running load does not depend on the lambda staying alive. Without a
    // repository, m_loader keeps its default value.
    if (repository)
        m_loader = [repository](QString imageId) {
            return loadFromRepository(repository, std::move(imageId));
        };
}

VarnelImageBlockComponentBuilder::VarnelImageBlockComponentBuilder(
    VaultImageLoader loader, scrivlet::BlockComponentConfiguration configuration)
    : BlockComponentBuilder(std::move(configuration)), m_loader(std::move(loader))
{}

scrivlet::BlockComponentWidget*
VarnelImageBlockComponentBuilder::build(const scrivlet::BlockComponentContext& context)
{
    // The loader is copied into the widget, so the builder keeps its own for the next block.
    return new VarnelImageBlockComponentWidget(context.node, context.service, configuration,
                                               m_loader);
}

} // namespace varnel
