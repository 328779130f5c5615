/*
 * Builds a live editor for tests, with a fixed font and a fake clock, so that geometry and timing
 * can be checked by number. block() makes the nodes, EditorFixture mounts them on a page, and its
 * accessors lead from a path to the node, its view or its selectable. After a change, a test calls
 * flush() before it looks at views again. FocusedEditor adds the standard commands, keyboard focus
 * and input method events.
 */
#pragma once

#include "editor/block_component/block_component_widget.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "extensions/services/keep_editor_focus_notifier.h"
#include "fake_timer_source.h"
#include "scrivlet/core/document.h"
#include "service/editor_service.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace scrivlet::test {

// The bundled monospaced test font, so that metrics do not depend on the machine.
inline QString testFontFamily()
{
    // The fonts are registered on the first call only; later calls reuse the family name.
    static const QString family = [] {
        const QString dir = QStringLiteral(SCRIVLET_TEST_DATA_DIR "/fonts/");
        const int id = QFontDatabase::addApplicationFont(
            dir + QStringLiteral("jetbrains-mono-latin-400-normal.woff2"));
        QFontDatabase::addApplicationFont(dir +
                                          QStringLiteral("jetbrains-mono-latin-700-normal.woff2"));
        const auto families = QFontDatabase::applicationFontFamilies(id);
        // Empty when the font could not be loaded, which the fixture's constructor reports as a
        // failure.
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

inline EditorStyle testStyle(bool dark = false)
{
    EditorStyle style = EditorStyle::desktop(dark);
    style.textStyleConfiguration.text.fontFamily = testFontFamily();
    // 10 px on each side leave 380 px for text in the default 400 px wide editor.
    style.padding = QMargins(10, 0, 10, 0);
    return style;
}

inline NodePtr block(const QString& type, const QString& text, Attributes extra = {},
                     NodeList children = {})
{
    Json delta = Json::array();
    // Empty text still gives the node a delta, an empty one. A node without any delta is a
    // different case, made with Node::create directly.
    if (!text.isEmpty())
        delta.push_back(Json{{"insert", text.toStdString()}});
    Attributes attributes{{"delta", delta}};
    // Applied after the built delta, so `extra` may carry a "delta" of its own in place of the one
    // made from `text`.
    for (const auto& [key, value] : extra.items())
        attributes.set(key, value);
    return Node::create(type, attributes, std::move(children));
}

// An editor mounted on a page of `blocks`, laid out at 400 by 600.
struct EditorFixture {
    // An empty command list, the default, means no shortcuts at all, while std::nullopt asks for
    // the standard ones.
    explicit EditorFixture(NodeList blocks, bool dark = false, int width = 400,
                           std::optional<std::vector<CommandShortcutEvent>> commands =
                               std::vector<CommandShortcutEvent>{})
        : state(std::make_unique<EditorState>(
              Document(Node::create(QStringLiteral("page"), {}, std::move(blocks))), &timers))
    {
        EXPECT_FALSE(testFontFamily().isEmpty());
        ScrivletEditor::Options options;
        options.editorStyle = testStyle(dark);
        options.timers = &timers;
        options.commandShortcutEvents = std::move(commands);
        editor = std::make_unique<ScrivletEditor>(*state, std::move(options));
        editor->resize(width, 600);
        editor->show();
        // Lays out at once, so that views have their geometry when the constructor returns.
        editor->flushLayout();
    }
    ~EditorFixture()
    {
        // The editor works on *state by reference and has to go first. A test may already have
        // reset it, which makes this a no-op.
        editor.reset();
        state.reset();
    }

    NodePtr node(const Path& path) const { return state->getNodeAtPath(path); }
    BlockComponentWidget* view(const Path& path) const
    {
        // Null when the node has no view, for example a child its parent does not show. viewAs()
        // is also null when the view has another type.
        return state ? EditorService::of(*state).viewOf(node(path).get()) : nullptr;
    }
    template <class T> T* viewAs(const Path& path) const { return dynamic_cast<T*>(view(path)); }
    SelectableMixin* selectable(const Path& path) const
    {
        return EditorService::of(*state).selectableOf(node(path).get());
    }
    void flush()
    {
        // Delivers the queued events before the layout, so that work they ask for is part of the
        // same pass.
        QCoreApplication::sendPostedEvents();
        editor->flushLayout();
    }

    // Declared first because the state and the editor both keep a pointer to it.
    FakeTimerSource timers;
    std::unique_ptr<EditorState> state;
    std::unique_ptr<ScrivletEditor> editor;
};

// An editor with the standard command list, in an active window with the keyboard focus.
struct FocusedEditor : EditorFixture {
    explicit FocusedEditor(NodeList blocks)
        : EditorFixture(std::move(blocks), false, 400, std::nullopt)
    {
        // The notifier is shared between editors, so a count left by another test is cleared.
        keepEditorFocusNotifier().reset();
        editor->activateWindow();
        // A widget gets the keyboard focus only in an active window, hence the wait before
        // setFocus().
        EXPECT_TRUE(QTest::qWaitForWindowActive(editor.get()));
        editor->setFocus();
    }
    void caretAt(const Path& path, int offset)
    {
        state->updateSelectionWithReason(Selection::collapsed({path, offset}),
                                         SelectionUpdateReason::uiEvent);
        flush();
    }
    QVariant query(Qt::InputMethodQuery q) const
    {
        // Goes through QWidget, where the function is public; the call is virtual and still
        // reaches an override.
        return static_cast<QWidget*>(editor.get())->inputMethodQuery(q);
    }
    QString text(const Path& path) const { return node(path)->delta()->toPlainText(); }
    std::string deltaJson(const Path& path) const { return node(path)->delta()->toJson().dump(); }
    void sendInputMethod(const QString& preedit, const QString& commit)
    {
        QList<QInputMethodEvent::Attribute> attributes;
        // Puts a visible cursor at the end of the composed text; a length of 0 would hide it.
        if (!preedit.isEmpty())
            attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor,
                                                       int(preedit.size()), 1);
        QInputMethodEvent event(preedit, attributes);
        // With both texts empty the event ends a composition without inserting anything. ("ab",
        // "") composes, ("", "ab") commits.
        if (!commit.isEmpty() || preedit.isEmpty())
            event.setCommitString(commit);
        QCoreApplication::sendEvent(editor.get(), &event);
        flush();
    }
};

} // namespace scrivlet::test
