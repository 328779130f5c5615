#pragma once

#include "editor/block_component/block_component_builder.h"
#include "editor/block_component/block_component_widget.h"

#include <QPointer>

namespace scrivlet {

// The root "page": the header (when given) and then every top-level block, inset left and right
// by the editor style's padding, in a plain column.
class PageBlockComponent : public BlockComponentWidget
{
    Q_OBJECT

public:
    PageBlockComponent(NodePtr node, EditorService* service, QWidget* header);
    [[nodiscard]] QWidget* header() const { return m_header.data(); }

protected:
    [[nodiscard]] bool showsChildren() const override { return true; }
    int layoutContent(int width) override;
    [[nodiscard]] QMargins childIndent() const override;

private:
    QPointer<QWidget> m_header;
};

class PageBlockComponentBuilder : public BlockComponentBuilder
{
public:
    BlockComponentWidget* build(const BlockComponentContext& context) override;
};

// A node of type "page" holding `children`, with empty attributes.
[[nodiscard]] NodePtr pageNode(NodeList children);

} // namespace scrivlet
