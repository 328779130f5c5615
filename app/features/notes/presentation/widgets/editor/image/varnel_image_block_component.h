#pragma once

#include "editor/block_component/block_component_builder.h"
#include "editor/block_component/block_component_widget.h"
#include "editor/block_component/whole_block_selectable.h"
#include "features/notes/presentation/widgets/editor/image/fixed_resizable_image.h"

#include <QPointer>
#include <memory>

namespace varnel {

class ImageRepository;

// The application's "image" block: one picture from the vault ("varnel://image/<id>"), Base64
// data, the web or a file, placed by "align" and "width" wide, resized by its edges while
// editable (one transaction writing "width"). It is selected as one unit (offsets 0 and 1) and
// sits on the selection colour while inside the editor selection.
class VarnelImageBlockComponentWidget : public scrivlet::BlockComponentWidget,
                                        public scrivlet::WholeBlockSelectable
{
    Q_OBJECT

public:
    // Space kept around the picture inside its selection box.
    static constexpr int pictureInset = 2;

    VarnelImageBlockComponentWidget(scrivlet::NodePtr node, scrivlet::EditorService* service,
                                    scrivlet::BlockComponentConfiguration configuration,
                                    VaultImageLoader loader);
    ~VarnelImageBlockComponentWidget() override;

    scrivlet::SelectableMixin* selectable() override { return this; }
    [[nodiscard]] FixedResizableImage* image() const { return m_image; }
    // Whether the block lies in the editor selection (its picture sits on the selection colour).
    [[nodiscard]] bool inSelection() const;

    [[nodiscard]] std::optional<QRectF>
    getCursorRectInPosition(const scrivlet::Position& position,
                            bool shiftWithBaseOffset = false) const override;
    [[nodiscard]] std::vector<QRectF>
    getRectsInSelection(const scrivlet::Selection& selection,
                        bool shiftWithBaseOffset = false) const override;
    [[nodiscard]] QPointF localToGlobal(const QPointF& point,
                                        bool shiftWithBaseOffset = false) const override;
    [[nodiscard]] QRectF getBlockRect(bool shiftWithBaseOffset = false) const override;

protected:
    [[nodiscard]] scrivlet::Path selectablePath() const override { return node()->path(); }
    void rebuildContent() override;
    int layoutContent(int width) override;
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] FixedResizableImage::Settings settingsFromNode() const;
    // One transaction writing {"width": width}.
    void onResize(double width);

    QPointer<FixedResizableImage> m_image;
    // The picture's box with its selection background, in this view's coordinates.
    QRect m_selectionBox;
    bool m_laidOut = false;
    int m_editableListener = 0;
};

class VarnelImageBlockComponentBuilder : public scrivlet::BlockComponentBuilder
{
public:
    // Vault pictures come from `repository`; without one they fail ("No image repository").
    explicit VarnelImageBlockComponentBuilder(
        std::shared_ptr<ImageRepository> repository,
        scrivlet::BlockComponentConfiguration configuration = {});
    // Vault pictures come from `loader` (tests give a fake one).
    explicit VarnelImageBlockComponentBuilder(
        VaultImageLoader loader, scrivlet::BlockComponentConfiguration configuration = {});

    // No text and no children.
    [[nodiscard]] bool validate(const scrivlet::Node& node) const override
    {
        return !node.delta() && node.children().empty();
    }
    scrivlet::BlockComponentWidget* build(const scrivlet::BlockComponentContext& context) override;

private:
    VaultImageLoader m_loader;
};

} // namespace varnel
