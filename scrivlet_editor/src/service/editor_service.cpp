#include "service/editor_service.h"

#include "editor/block_component/block_component_widget.h"
#include "editor_state/editor_state.h"
#include "list_and_overlay/link_menu_opener.h"

#include <stdexcept>

namespace scrivlet {

EditorService::EditorService(EditorState& state) : QObject(&state), m_state(&state)
{
    setObjectName(QStringLiteral("scrivlet_editor_service"));
}

EditorService::~EditorService()
{
    uninstallEditorServices();
}

EditorService& EditorService::of(EditorState& state)
{
    if (auto* existing = state.findChild<EditorService*>(QStringLiteral("scrivlet_editor_service"),
                                                         Qt::FindDirectChildrenOnly))
        return *existing;
    return *new EditorService(state);
}

BlockComponentRendererService& EditorService::rendererService() const
{
    if (!m_renderer)
        throw std::logic_error("rendererService read before an editor view set it");
    return *m_renderer;
}

void EditorService::setRendererService(std::shared_ptr<BlockComponentRendererService> renderer)
{
    m_renderer = std::move(renderer);
}

void EditorService::setHost(EditorViewHost* host)
{
    m_host = host;
    if (host)
        installEditorServices(*m_state, &m_editorServices);
    else
        uninstallEditorServices();
}

void EditorService::uninstallEditorServices()
{
    if (editorServicesOf(*m_state) == &m_editorServices)
        installEditorServices(*m_state, nullptr);
}

void EditorService::registerView(const Node* node, BlockComponentWidget* view)
{
    m_views.insert(node, view);
}

void EditorService::unregisterView(const Node* node, const BlockComponentWidget* view)
{
    const auto it = m_views.find(node);
    if (it != m_views.end() && (it.value().isNull() || it.value().data() == view))
        m_views.erase(it);
}

BlockComponentWidget* EditorService::viewOf(const Node* node) const
{
    return m_views.value(node).data();
}

SelectableMixin* EditorService::selectableOf(const Node* node) const
{
    auto* view = viewOf(node);
    return view ? view->selectable() : nullptr;
}

ScrivletSelectionService& EditorService::selectionService() const
{
    if (!m_selection)
        throw std::logic_error("no selection service is mounted");
    return *m_selection;
}

SelectableMixin* EditorService::ViewEditorServices::selectable(const Node& node)
{
    return m_owner.selectableOf(&node);
}

bool EditorService::ViewEditorServices::hasView(const Node& node)
{
    return m_owner.viewOf(&node) != nullptr;
}

ScrivletSelectionService* EditorService::ViewEditorServices::selectionService()
{
    return m_owner.m_selection;
}

ScrivletKeyboardService* EditorService::ViewEditorServices::keyboardService()
{
    return m_owner.m_keyboard;
}

ScrivletScrollService* EditorService::ViewEditorServices::scrollService()
{
    return m_owner.m_scroll;
}

bool EditorService::ViewEditorServices::showLinkMenu(EditorState& editorState, const NodePtr&,
                                                     const Selection& selection, bool isLink)
{
    return scrivlet::showLinkMenu(editorState, selection, isLink);
}

} // namespace scrivlet
