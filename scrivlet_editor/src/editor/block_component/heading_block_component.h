#pragma once

#include "editor/block_component/block_component_builder.h"
#include "editor/block_component/text_block_component_widget.h"

#include <functional>
#include <optional>

namespace scrivlet {

using HeadingTextStyleBuilder = std::function<std::optional<TextStyle>(int level)>;

// "heading": its text in the level's style (bold at 32, 28, 24, then 18); children not shown.
class HeadingBlockComponentWidget : public TextBlockComponentWidget
{
    Q_OBJECT

public:
    HeadingBlockComponentWidget(NodePtr node, EditorService* service,
                                BlockComponentConfiguration configuration,
                                HeadingTextStyleBuilder textStyleBuilder = {});

    // "level" as an integer, 1 when absent.
    [[nodiscard]] int level() const;
    [[nodiscard]] static TextStyle defaultTextStyle(int level);

protected:
    [[nodiscard]] TextStyle blockTextStyle() const override;
    [[nodiscard]] TextStyle blockPlaceholderStyle() const override { return blockTextStyle(); }
    // The block key sits on the padded box's content: the highlight skips top and left padding.
    [[nodiscard]] QPointF blockKeyOffset() const override;

private:
    HeadingTextStyleBuilder m_textStyleBuilder;
};

class HeadingBlockComponentBuilder : public BlockComponentBuilder
{
public:
    explicit HeadingBlockComponentBuilder(BlockComponentConfiguration configuration = {},
                                          HeadingTextStyleBuilder textStyleBuilder = {})
        : BlockComponentBuilder(std::move(configuration)),
          textStyleBuilder(std::move(textStyleBuilder))
    {}
    BlockComponentWidget* build(const BlockComponentContext& context) override;

    HeadingTextStyleBuilder textStyleBuilder;
};

} // namespace scrivlet
