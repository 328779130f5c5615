#pragma once

#include "extensions/services/editor_services.h"
#include "extensions/slash/selection_menu_item.h"
#include "render/editor_style.h"
#include "service/block_component_renderer.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

namespace scrivlet {

class EditorState;
class EditorViewHost;

// The view side of one editor state: the renderer, the registry from node to live view and the
// services of the mounted editor. Everything but the renderer is empty while no view is mounted.
// While a host is mounted it is also the state's EditorServices (installEditorServices), through
// which the commands reach the views: that face holds nothing of its own and answers from here.
class EditorService : public QObject
{
    Q_OBJECT

public:
    // The one service of `state`, made on first use and owned by it.
    static EditorService& of(EditorState& state);
    ~EditorService() override;

    [[nodiscard]] EditorState& editorState() const { return *m_state; }

    // Throws StateError-like std::logic_error while no editor view set it.
    [[nodiscard]] BlockComponentRendererService& rendererService() const;
    [[nodiscard]] bool hasRendererService() const { return bool(m_renderer); }
    void setRendererService(std::shared_ptr<BlockComponentRendererService> renderer);

    [[nodiscard]] const EditorStyle& editorStyle() const { return m_style; }
    void setEditorStyle(EditorStyle style) { m_style = std::move(style); }

    // Filled by the block views' constructors and destructors.
    void registerView(const Node* node, BlockComponentWidget* view);
    void unregisterView(const Node* node, const BlockComponentWidget* view);
    [[nodiscard]] BlockComponentWidget* viewOf(const Node* node) const;
    // The node's selectable geometry, or null when it has no live selectable view.
    [[nodiscard]] SelectableMixin* selectableOf(const Node* node) const;
    [[nodiscard]] int liveViewCount() const { return int(m_views.size()); }

    // The mounted editor view; null while none is mounted. Mounting installs this service as
    // the state's EditorServices; unmounting uninstalls it (unless another one replaced it).
    [[nodiscard]] EditorViewHost* host() const { return m_host; }
    void setHost(EditorViewHost* host);
    // The state's EditorServices face of this service.
    [[nodiscard]] EditorServices& editorServices() { return m_editorServices; }

    // Throws std::logic_error while no selection service is mounted.
    [[nodiscard]] ScrivletSelectionService& selectionService() const;
    [[nodiscard]] bool hasSelectionService() const { return m_selection != nullptr; }
    void setSelectionService(ScrivletSelectionService* service) { m_selection = service; }
    [[nodiscard]] ScrivletKeyboardService* keyboardService() const { return m_keyboard; }
    void setKeyboardService(ScrivletKeyboardService* service) { m_keyboard = service; }
    [[nodiscard]] ScrivletScrollService* scrollService() const { return m_scroll; }
    void setScrollService(ScrivletScrollService* service) { m_scroll = service; }

    // The popups open over this editor (slash and link menus, pickers, table menus, the image
    // popup), each with the call that closes it. closePopups() runs when the mounted view goes
    // and when the state is disposed, so no popup outlives what it edits; a close must end its
    // popup without touching the editor view. Popups unregister themselves when they close.
    quint64 addPopup(QWidget* content, std::function<void()> close);
    void removePopup(quint64 id);
    void closePopups();
    // The contents of the open popups, oldest first.
    [[nodiscard]] QList<QWidget*> popupContents() const;

    // The slash menu the "/" trigger opened last; this editor's own, dropped with its popups.
    [[nodiscard]] const std::shared_ptr<SelectionMenuService>& slashMenu() const
    {
        return m_slashMenu;
    }
    void setSlashMenu(std::shared_ptr<SelectionMenuService> menu) { m_slashMenu = std::move(menu); }

private:
    // Answers the commands' lookups from the live views and the mounted services.
    class ViewEditorServices : public EditorServices
    {
    public:
        explicit ViewEditorServices(EditorService& owner) : m_owner(owner) {}
        [[nodiscard]] SelectableMixin* selectable(const Node& node) override;
        [[nodiscard]] bool hasView(const Node& node) override;
        [[nodiscard]] ScrivletSelectionService* selectionService() override;
        [[nodiscard]] ScrivletKeyboardService* keyboardService() override;
        [[nodiscard]] ScrivletScrollService* scrollService() override;
        bool showLinkMenu(EditorState& editorState, const NodePtr& block,
                          const Selection& selection, bool isLink) override;
        [[nodiscard]] bool hasBlockBuilder(const QString& type) override;
        [[nodiscard]] std::optional<QMargins> blockPadding(const Node& node) override;
        [[nodiscard]] QMargins editorPadding() override { return m_owner.m_style.padding; }

    private:
        EditorService& m_owner;
    };

    explicit EditorService(EditorState& state);
    void uninstallEditorServices();

    EditorState* m_state;
    std::shared_ptr<BlockComponentRendererService> m_renderer;
    EditorStyle m_style;
    QHash<const Node*, QPointer<BlockComponentWidget>> m_views;
    EditorViewHost* m_host = nullptr;
    ScrivletSelectionService* m_selection = nullptr;
    ScrivletKeyboardService* m_keyboard = nullptr;
    ScrivletScrollService* m_scroll = nullptr;
    struct Popup {
        quint64 id;
        QPointer<QWidget> content;
        std::function<void()> close;
    };
    std::vector<Popup> m_popups;
    quint64 m_nextPopupId = 1;
    std::shared_ptr<SelectionMenuService> m_slashMenu;
    ViewEditorServices m_editorServices{*this};
};

} // namespace scrivlet
