/*
 * Connects keys to text formatting, links and undo. The five plain toggles share one helper that
 * works on any selection, a caret included, while highlight and the link commands first ask
 * rangeSelection for a real range. Highlight, the link menu and the inline link then test whether
 * every selected run carries an attribute and act on the answer. Opening several links is the one
 * path that may finish later, in a callback after the key has been handled.
 */
#include "extensions/command/format_commands.h"

#include "editor_state/editor_state.h"
#include "extensions/command/node_navigation.h"
#include "extensions/command/text_transforms.h"
#include "extensions/services/editor_services.h"
#include "infra/pure/attributes_delta.h"
#include "infra/pure/link_launch_hooks.h"
#include "infra/pure/url_utils.h"
#include "scrivlet/core/scrivlet_rich_text_keys.h"

#include <QStringList>

namespace scrivlet {

namespace {

// A caret is enough here; only a missing selection makes the key fall through as ignored.
KeyEventResult toggle(EditorState& editorState, const std::string& key)
{
    if (!editorState.selection())
        return KeyEventResult::ignored;
    toggleAttribute(editorState, key);
    return KeyEventResult::handled;
}

// The event is given a handler that takes just the state, so each attribute needs a small function
// of its own to supply the key.
KeyEventResult toggleBold(EditorState& s)
{
    return toggle(s, ScrivletRichTextKeys::bold);
}
KeyEventResult toggleItalic(EditorState& s)
{
    return toggle(s, ScrivletRichTextKeys::italic);
}
KeyEventResult toggleUnderline(EditorState& s)
{
    return toggle(s, ScrivletRichTextKeys::underline);
}
KeyEventResult toggleStrikethrough(EditorState& s)
{
    return toggle(s, ScrivletRichTextKeys::strikethrough);
}
KeyEventResult toggleCode(EditorState& s)
{
    return toggle(s, ScrivletRichTextKeys::code);
}

// Every run carries `key` with a non-null value.
DeltaPredicate everyRunHas(const std::string& key)
{
    // The outer lambda copies `key` because it is returned and outlives the parameter; the inner
    // one refers to that copy.
    return [key](const Delta& delta) {
        return everyAttributes(delta, [&key](const Attributes& attributes) {
            return !attributes.value(key).is_null();
        });
    };
}

// Returns a copy, so the caller's range stays the same when an edit changes the state's selection.
// A caret counts as no range.
std::optional<Selection> rangeSelection(const EditorState& editorState)
{
    const auto& selection = editorState.selection();
    if (!selection || selection->isCollapsed())
        return std::nullopt;
    return selection;
}

KeyEventResult toggleHighlight(EditorState& editorState)
{
    const auto selection = rangeSelection(editorState);
    if (!selection)
        return KeyEventResult::ignored;
    const NodeList nodes = editorState.getNodesInSelection(*selection);
    // A partly highlighted selection counts as not highlighted: the first press colours all of it,
    // the next one clears it.
    const bool highlighted = allSatisfyInSelection(
        nodes, *selection, everyRunHas(ScrivletRichTextKeys::backgroundColor));
    // The colour comes from the struct's default, not from a setting in the state.
    const ToggleColorsStyle style;
    Attributes change;
    // A null value asks for the attribute to be dropped. everyRunHas treats null as absent too, so
    // the test and the change agree on what counts as highlighted.
    change.set(ScrivletRichTextKeys::backgroundColor,
               highlighted ? Json(nullptr) : Json(toHex(style.highlightColor).toStdString()));
    formatDelta(editorState, *selection, change);
    return KeyEventResult::handled;
}

KeyEventResult showLinkMenu(EditorState& editorState)
{
    const auto selection = rangeSelection(editorState);
    if (!selection)
        return KeyEventResult::ignored;
    EditorServices* services = editorServicesOf(editorState);
    // Takes the block at the selection's stored end, without normalizing, so for a range stored
    // end first this is the upper block.
    NodePtr block = editorState.getNodeAtPath(selection->end.path);
    // The order matters: `services` and `block` are tested before hasView uses them.
    if (!services || !block || !services->hasView(*block))
        return KeyEventResult::ignored;
    // True only if all of the selected text is linked; a partly linked range reaches the menu as
    // not a link.
    const bool isLink = allSatisfyInSelection(editorState.getNodesInSelection(*selection),
                                              *selection, everyRunHas(ScrivletRichTextKeys::href));
    return services->showLinkMenu(editorState, block, *selection, isLink) ? KeyEventResult::handled
                                                                          : KeyEventResult::ignored;
}

KeyEventResult openInlineLink(EditorState& editorState)
{
    const auto selection = rangeSelection(editorState);
    if (!selection)
        return KeyEventResult::ignored;
    const bool isLink = allSatisfyInSelection(editorState.getNodesInSelection(*selection),
                                              *selection, everyRunHas(ScrivletRichTextKeys::href));
    // A partly linked selection opens nothing, yet the key still counts as handled.
    if (isLink) {
        const auto address =
            getDeltaAttributeValueInSelection(editorState, ScrivletRichTextKeys::href, *selection);
        // The launch result is dropped on purpose, so a failed launch isn't reported from here.
        if (address)
            (void)editorLaunchUrl()(address);
    }
    return KeyEventResult::handled;
}

// Reads the whole text of each selected block, not just the selected part, so a link outside the
// range but in one of its blocks is opened as well.
KeyEventResult openLinks(EditorState& editorState)
{
    const auto selection = rangeSelection(editorState);
    if (!selection)
        return KeyEventResult::ignored;
    QStringList links;
    // Puts the blocks in document order, which is then the order the links open in. The list is
    // returned by value and so lives as long as the loop; a reference into the temporary argument
    // would not.
    for (const auto& node : normalizedNodes(editorState.getNodesInSelection(*selection))) {
        const auto delta = node->delta();
        if (!delta)
            continue;
        for (const auto& op : *delta) {
            const auto attributes = textOperationAttributes(op);
            if (!attributes)
                continue;
            const Json& href = attributes->value(ScrivletRichTextKeys::href);
            // Skips runs without a link and values that aren't text, on which the get below would
            // throw.
            if (href.is_string()) {
                const QString link = QString::fromStdString(href.get<std::string>());
                // Keeps the first occurrence only: runs linking to a, b and a again give two
                // links, and the question then speaks of two.
                if (!links.contains(link))
                    links << link;
            }
        }
    }
    // Holds its own copy of the list, because the confirmation may answer after this handler has
    // returned.
    const auto openAll = [links] {
        for (const QString& link : links)
            (void)safeLaunchUrl(link);
    };
    // No links means nothing to do and one opens at once. With several, nothing opens unless a
    // confirmation function is set and answers true.
    if (links.size() == 1) {
        openAll();
    } else if (links.size() > 1) {
        // Several tabs or programs at once only with the user's consent.
        if (const auto& ask = confirmOpenLinks()) {
            ask(openLinksConfirmation(int(links.size())), [openAll](bool confirmed) {
                if (confirmed)
                    openAll();
            });
        }
    }
    return KeyEventResult::handled;
}

// Counts as handled whether or not there was a step to undo; redo does the same.
KeyEventResult undo(EditorState& editorState)
{
    editorState.undoManager().undo();
    return KeyEventResult::handled;
}

KeyEventResult redo(EditorState& editorState)
{
    editorState.undoManager().redo();
    return KeyEventResult::handled;
}

} // namespace

const CommandShortcutEvent& toggleBoldCommand()
{
    static const CommandShortcutEvent event(QStringLiteral("toggle bold"), QStringLiteral("ctrl+b"),
                                            &toggleBold, QStringLiteral("cmd+b"));
    return event;
}

const CommandShortcutEvent& toggleItalicCommand()
{
    static const CommandShortcutEvent event(QStringLiteral("toggle italic"),
                                            QStringLiteral("ctrl+i"), &toggleItalic,
                                            QStringLiteral("cmd+i"));
    return event;
}

const CommandShortcutEvent& toggleUnderlineCommand()
{
    static const CommandShortcutEvent event(QStringLiteral("toggle underline"),
                                            QStringLiteral("ctrl+u"), &toggleUnderline,
                                            QStringLiteral("cmd+u"));
    return event;
}

const CommandShortcutEvent& toggleStrikethroughCommand()
{
    static const CommandShortcutEvent event(QStringLiteral("toggle strikethrough"),
                                            QStringLiteral("ctrl+shift+s"), &toggleStrikethrough,
                                            QStringLiteral("cmd+shift+s"));
    return event;
}

const CommandShortcutEvent& toggleCodeCommand()
{
    static const CommandShortcutEvent event(QStringLiteral("toggle code"), QStringLiteral("ctrl+e"),
                                            &toggleCode, QStringLiteral("cmd+e"));
    return event;
}

const std::vector<CommandShortcutEvent>& toggleMarkdownCommands()
{
    // Copies the events out of their accessors on the first call, so the entries are objects of
    // their own. The order is part of what the header promises.
    static const std::vector<CommandShortcutEvent> list{
        toggleBoldCommand(), toggleItalicCommand(), toggleUnderlineCommand(),
        toggleStrikethroughCommand(), toggleCodeCommand()};
    return list;
}

const CommandShortcutEvent& toggleHighlightCommand()
{
    static const CommandShortcutEvent event(QStringLiteral("toggle highlight"),
                                            QStringLiteral("ctrl+shift+h"), &toggleHighlight,
                                            QStringLiteral("cmd+shift+h"));
    return event;
}

const CommandShortcutEvent& showLinkMenuCommand()
{
    static const CommandShortcutEvent event(QStringLiteral("link menu"), QStringLiteral("ctrl+k"),
                                            &showLinkMenu, QStringLiteral("cmd+k"));
    return event;
}

const CommandShortcutEvent& openInlineLinkCommand()
{
    // Passes no fourth argument, so this event has no separate cmd binding; the same goes for
    // opening all links.
    static const CommandShortcutEvent event(QStringLiteral("open inline link"),
                                            QStringLiteral("alt+enter"), &openInlineLink);
    return event;
}

const CommandShortcutEvent& openLinksCommand()
{
    static const CommandShortcutEvent event(QStringLiteral("open links"),
                                            QStringLiteral("alt+shift+enter"), &openLinks);
    return event;
}

const CommandShortcutEvent& undoCommand()
{
    static const CommandShortcutEvent event(QStringLiteral("undo"), QStringLiteral("ctrl+z"), &undo,
                                            QStringLiteral("cmd+z"));
    return event;
}

const CommandShortcutEvent& redoCommand()
{
    // One string holds two bindings separated by a comma, while the cmd argument has just one.
    static const CommandShortcutEvent event(QStringLiteral("redo"),
                                            QStringLiteral("ctrl+y,ctrl+shift+z"), &redo,
                                            QStringLiteral("cmd+shift+z"));
    return event;
}

} // namespace scrivlet
