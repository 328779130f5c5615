/*
 * Declares the paragraph view, which listens to the selection from construction to destruction,
 * and the builder that creates it.
 */
#pragma once

#include "editor/block_component/block_component_builder.h"
#include "editor/block_component/text_block_component_widget.h"

namespace scrivlet {

// "paragraph": its text, with the configured hint only while the selection lies in it.
class ParagraphBlockComponentWidget : public TextBlockComponentWidget
{
    Q_OBJECT

public:
    ParagraphBlockComponentWidget(NodePtr node, EditorService* service,
                                  BlockComponentConfiguration configuration);
    ~ParagraphBlockComponentWidget() override;
    // Looks at the selection alone, so it is also true for a paragraph that has text.
    [[nodiscard]] bool showsPlaceholder() const { return m_selectionInside; }

protected:
    [[nodiscard]] QString placeholderText() const override;
    [[nodiscard]] bool showsChildren() const override { return true; }

private:
    void onSelectionChange();

    // Starts false, so a view built with the selection elsewhere is not marked dirty by its first
    // check.
    bool m_selectionInside = false;
    // The id from addListener(), needed to remove the listener again; it stays 0 without a
    // service.
    int m_selectionListener = 0;
};

class ParagraphBlockComponentBuilder : public BlockComponentBuilder
{
public:
    using BlockComponentBuilder::BlockComponentBuilder;
    [[nodiscard]] bool validate(const Node& node) const override { return bool(node.delta()); }
    BlockComponentWidget* build(const BlockComponentContext& context) override;
};

} // namespace scrivlet
