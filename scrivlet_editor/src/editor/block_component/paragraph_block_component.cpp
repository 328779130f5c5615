/*
 * Ties a paragraph's hint to the editor's selection. A listener added in the constructor runs
 * onSelectionChange(), which marks the view dirty only when the selection enters or leaves this
 * node. placeholderText() then reads the stored flag.
 */
#include "editor/block_component/paragraph_block_component.h"

#include "editor_state/editor_state.h"
#include "service/editor_service.h"

namespace scrivlet {

ParagraphBlockComponentWidget::ParagraphBlockComponentWidget(
    NodePtr node, EditorService* service, BlockComponentConfiguration configuration)
    : TextBlockComponentWidget(std::move(node), service, std::move(configuration))
{
    if (service) {
        m_selectionListener =
            editorState().selectionNotifier().addListener([this] { onSelectionChange(); });
        // Picks up a selection that already lies here when the view is built.
        onSelectionChange();
    }
}

ParagraphBlockComponentWidget::~ParagraphBlockComponentWidget()
{
    // Without a service no listener was added. The listener captures this, so it must not outlive
    // the view.
    if (service())
        editorState().selectionNotifier().removeListener(m_selectionListener);
}

void ParagraphBlockComponentWidget::onSelectionChange()
{
    const auto& selection = editorState().selection();
    // A selection that spans two blocks counts as outside both.
    const bool inside = selection && selection->start.path == selection->end.path &&
                        selection->start.path == node()->path();
    if (inside == m_selectionInside)
        return;
    m_selectionInside = inside;
    markDirty();
}

QString ParagraphBlockComponentWidget::placeholderText() const
{
    return m_selectionInside ? configuration().placeholderText(*node()) : QStringLiteral(" ");
}

BlockComponentWidget* ParagraphBlockComponentBuilder::build(const BlockComponentContext& context)
{
    return new ParagraphBlockComponentWidget(context.node, context.service, configuration);
}

} // namespace scrivlet
