#pragma once

#include "editor/block_component/block_component_builder.h"
#include "editor/block_component/block_component_widget.h"
#include "editor/block_component/image/resizable_image.h"
#include "editor/block_component/whole_block_selectable.h"

#include <QPointer>

namespace scrivlet {

// "image": one picture ("url") placed by "align", "width" wide (the window's width when absent)
// and "height" high (the picture's own when absent), resized by its edges while editable. The
// block is one selectable unit (offsets 0 and 1) and shows only whole-block selection.
class ImageBlockComponentWidget : public BlockComponentWidget, public WholeBlockSelectable
{
    Q_OBJECT

public:
    ImageBlockComponentWidget(NodePtr node, EditorService* service,
                              BlockComponentConfiguration configuration, bool showMenu = false);
    ~ImageBlockComponentWidget() override;

    SelectableMixin* selectable() override { return this; }
    [[nodiscard]] bool showMenu() const { return m_showMenu; }
    // The picture view; null before the first build.
    [[nodiscard]] ResizableImage* resizableImage() const { return m_image; }

    [[nodiscard]] std::optional<QRectF>
    getCursorRectInPosition(const Position& position,
                            bool shiftWithBaseOffset = false) const override;
    [[nodiscard]] std::vector<QRectF>
    getRectsInSelection(const Selection& selection,
                        bool shiftWithBaseOffset = false) const override;
    [[nodiscard]] QPointF localToGlobal(const QPointF& point,
                                        bool shiftWithBaseOffset = false) const override;
    [[nodiscard]] QRectF getBlockRect(bool shiftWithBaseOffset = false) const override;
    [[nodiscard]] CursorStyle cursorStyle() const override { return CursorStyle::cover; }

protected:
    [[nodiscard]] Path selectablePath() const override { return node()->path(); }
    void rebuildContent() override;
    int layoutContent(int width) override;

private:
    // One transaction writing {"width": width}.
    void onResize(double width);
    // Makes the picture view on first use, else passes it the node's current settings.
    void ensureImage();
    [[nodiscard]] std::optional<QColor> blockHighlight() const;

    bool m_showMenu;
    QPointer<ResizableImage> m_image;
    // The padded content box, in this view's coordinates.
    QRect m_content;
    bool m_laidOut = false;
    int m_editableListener = 0;
};

class ImageBlockComponentBuilder : public BlockComponentBuilder
{
public:
    explicit ImageBlockComponentBuilder(BlockComponentConfiguration configuration = {},
                                        bool showMenu = false)
        : BlockComponentBuilder(std::move(configuration)), showMenu(showMenu)
    {}
    // No text and no children.
    [[nodiscard]] bool validate(const Node& node) const override
    {
        return !node.delta() && node.children().empty();
    }
    BlockComponentWidget* build(const BlockComponentContext& context) override;

    bool showMenu;
};

} // namespace scrivlet
