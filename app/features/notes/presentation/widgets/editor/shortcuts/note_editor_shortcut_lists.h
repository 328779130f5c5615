#pragma once

#include "extensions/character/character_shortcut_event.h"
#include "extensions/keyboard/command_shortcut_event.h"

#include <vector>

namespace varnel {

class NoteEditorPanelHooks;

// The shortcut lists a note's editor is given, made anew for each editor around the hooks of its
// panel, which must outlive them.

// The note's 30 key commands in the order the keyboard tries them; the panel answers places 1 to
// 5 and 26 to 30. The editor's standard commands follow them.
[[nodiscard]] std::vector<scrivlet::CommandShortcutEvent>
_customCommandShortcutEvents(NoteEditorPanelHooks& hooks);
// The note's character list: the Enter event for a typed "\n", the note's own triggers, the
// panel's space trigger, then the standard events but for the slash menu, the single backquote
// and single tilde rules and the standard new line, which the note's own events replace.
[[nodiscard]] std::vector<scrivlet::CharacterShortcutEvent>
_customCharacterShortcutEvents(NoteEditorPanelHooks& hooks);

// The note's key commands followed by the standard ones: the whole list an editor is given.
[[nodiscard]] std::vector<scrivlet::CommandShortcutEvent>
noteEditorCommandShortcutEvents(NoteEditorPanelHooks& hooks);

} // namespace varnel
