#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace scrivlet {
class TimerSource;
}

namespace varnel {

class NoteEditorPanel;
class NoteEditorPanelHooks;
class ProviderContainer;

/// What the pane's own hooks reach of the pane beyond its public face: the pane implements it.
class NoteEditorPanelHost
{
public:
    virtual ~NoteEditorPanelHost() = default;

    virtual ProviderContainer& container() const = 0;
    virtual scrivlet::TimerSource& timers() const = 0;
    /// The hooks the pane made with `makePanelHooks`.
    virtual NoteEditorPanelHooks& hooks() const = 0;
    virtual void _openDocumentSearch() = 0;
    virtual void _showPasteFormatChip(QString format, std::optional<QString> html,
                                      QString plainText) = 0;
};

/// The note editor panel's own hooks: its find bar, link menus, colour grid, emoji popup, slash
/// menu, image insertion and paste chip.
std::unique_ptr<NoteEditorPanelHooks> makePanelHooks(NoteEditorPanel& panel);

} // namespace varnel
