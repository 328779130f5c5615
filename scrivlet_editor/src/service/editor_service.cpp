/*
 * Ties one editor state to the view mounted over it. of() finds or creates the service as a child
 * of the state, and block views then enter themselves in a node map that the lookups read.
 * Commands arrive through the nested ViewEditorServices, which setHost() installs on the state and
 * which reads the same fields. Open popups sit in a list that is emptied when the state is
 * disposed or the service destroyed.
 */
#include "service/editor_service.h"

#include "editor/block_component/block_component_widget.h"
#include "editor_state/editor_state.h"
#include "list_and_overlay/link_menu_opener.h"

#include <stdexcept>

namespace scrivlet {

EditorService::EditorService(EditorState& state) : QObject(&state), m_state(&state)
{
    // of() searches by this exact name, so both strings must change together or each call would
    // create another service.
    setObjectName(QStringLiteral("scrivlet_editor_service"));
    // A child object is normally deleted after its parent's own destructor body has run; the
    // signal closes the popups before that.
    connect(&state, &EditorState::disposing, this, &EditorService::closePopups);
}

EditorService::~EditorService()
{
    closePopups();
    uninstallEditorServices();
}

quint64 EditorService::addPopup(QWidget* content, std::function<void()> close)
{
    const quint64 id = m_nextPopupId++;
    m_popups.push_back({id, content, std::move(close)});
    return id;
}

void EditorService::removePopup(quint64 id)
{
    std::erase_if(m_popups, [id](const Popup& popup) { return popup.id == id; });
}

// The list is moved out first, so a close that calls removePopup() finds nothing to erase and
// cannot disturb the loop. Popups 1, 2, 3 close as 3, 2, 1.
void EditorService::closePopups()
{
    // Newest first, as they stack; a close unregisters its own popup (and may open none).
    for (auto popups = std::exchange(m_popups, {}); !popups.empty(); popups.pop_back()) {
        if (popups.back().close)
            popups.back().close();
    }
    m_slashMenu.reset();
}

QList<QWidget*> EditorService::popupContents() const
{
    QList<QWidget*> contents;
    for (const auto& popup : m_popups) {
        // The pointer turns null once the widget is destroyed, even if its entry is still listed.
        if (popup.content)
            contents << popup.content.data();
    }
    return contents;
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
    // When view B replaced A for the same node, A's late unregistration must leave B's entry
    // alone.
    if (it != m_views.end() && (it.value().isNull() || it.value().data() == view))
        m_views.erase(it);
}

BlockComponentWidget* EditorService::viewOf(const Node* node) const
{
    // An unknown node and a destroyed view both give null, and the lookup adds no entry.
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
    // Null while nothing is mounted, where the owner's selectionService() throws.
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
    // Without the qualifier the name would resolve to this member function, which hides the free
    // one.
    return scrivlet::showLinkMenu(editorState, selection, isLink);
}

bool EditorService::ViewEditorServices::hasBlockBuilder(const QString& type)
{
    return m_owner.m_renderer && m_owner.m_renderer->blockComponentBuilder(type);
}

std::optional<QMargins> EditorService::ViewEditorServices::blockPadding(const Node& node)
{
    BlockComponentBuilder* builder =
        m_owner.m_renderer ? m_owner.m_renderer->blockComponentBuilder(node.type()) : nullptr;
    if (!builder)
        return std::nullopt;
    // No builder gives nullopt, while a builder without a padding function gives zero margins.
    return builder->configuration.padding ? builder->configuration.padding(node) : QMargins();
}

} // namespace scrivlet
