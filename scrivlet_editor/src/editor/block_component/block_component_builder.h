#pragma once

#include "editor/block_component/block_component_configuration.h"
#include "scrivlet/core/node.h"
#include "scrivlet/core/position.h"

#include <QPointer>
#include <QWidget>

namespace scrivlet {

class BlockComponentWidget;
class EditorService;

// What a builder builds from: the node, the header (the page uses it) and the editor's services.
struct BlockComponentContext {
    NodePtr node;
    QPointer<QWidget> header;
    EditorService* service = nullptr;
};

// The contract between the engine and one block type.
class BlockComponentBuilder
{
public:
    BlockComponentBuilder() = default;
    explicit BlockComponentBuilder(BlockComponentConfiguration configuration)
        : configuration(std::move(configuration))
    {}
    virtual ~BlockComponentBuilder() = default;

    // True unless the builder has its own rule; a refused node is drawn as the fallback.
    [[nodiscard]] virtual bool validate(const Node&) const { return true; }
    [[nodiscard]] virtual bool showActions(const Node&) const { return false; }
    // True for a block whose text takes every typed character as it is (code): no Markdown,
    // replacement or menu trigger fires in it, only the new-line ones.
    [[nodiscard]] virtual bool takesTypedTextVerbatim() const { return false; }
    // A new parentless view of the context's node.
    [[nodiscard]] virtual BlockComponentWidget* build(const BlockComponentContext& context) = 0;

    // Path and offset 0.
    [[nodiscard]] Position start(const Node& node) const { return {node.path(), 0}; }
    // Path and the text length (0 without text).
    [[nodiscard]] Position end(const Node& node) const;

    BlockComponentConfiguration configuration;
};

} // namespace scrivlet
