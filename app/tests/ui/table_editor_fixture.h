/*
 * Hosts a real editor with the table blocks in a window and gives tests short ways to reach its
 * views, selection and open menu. The constructor shows the window and runs the first layout, so
 * widgets can be looked up at once. After a change a test calls flush() to lay the views out, or
 * settle() when queued document edits must finish too. The state and the editor share one fake
 * timer source, so delays pass only when a test advances it.
 */
#pragma once

#include "features/notes/presentation/widgets/editor/table/varnel_table_block_component.h"

#include "core/theme/app_colors_context.h"
#include "core/widgets/context_menu/context_menu_panel.h"
#include "core/widgets/context_menu/menu_row.h"
#include "editor/block_component/standard_block_components.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "extensions/services/keep_editor_focus_notifier.h"
#include "list_and_overlay/overlay_host.h"
#include "service/editor_service.h"

#include "fake_timer_source.h"
#include "table_test_support.h"

#include <QApplication>
#include <QVBoxLayout>

namespace varnel::test {

/// A themed window holding an editor that shows the application's table blocks, on a manual
/// clock.
struct TableEditorFixture {
    explicit TableEditorFixture(NodeList blocks, Brightness brightness = Brightness::dark,
                                QSize size = {700, 500})
        : state(std::make_unique<scrivlet::EditorState>(
              scrivlet::Document(Node::create(QStringLiteral("page"), {}, std::move(blocks))),
              &timers))
    {
        scrivlet::OverlayHost::setAnimationsEnabled(false);
        // The counter is shared by the whole process, and tests compare it with 0 and 1, so a
        // value left by an earlier test must not carry over.
        scrivlet::keepEditorFocusNotifier().reset();
        window.resize(size);
        AppColorsContext::attach(&window, AppTheme::forBrightness(brightness));
        scrivlet::ScrivletEditor::Options options;
        options.editorStyle = scrivlet::EditorStyle::desktop(brightness == Brightness::dark);
        options.timers = &timers;
        options.blockComponentBuilders = scrivlet::standardBlockComponentBuilderMap();
        // Added to the standard builders before the map is moved into the editor on the next line.
        registerVarnelTableBuilders(options.blockComponentBuilders);
        editor = new scrivlet::ScrivletEditor(*state, std::move(options), &window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(editor);
        window.show();
        flush();
    }
    ~TableEditorFixture()
    {
        // Open menus are overlays that may still refer to the editor, so they are removed before
        // it is deleted.
        if (auto* host = scrivlet::OverlayHost::find(&window))
            host->removeAll();
        delete editor; // the views go before the state they show
        state.reset();
    }

    void flush()
    {
        // Handling events can call for a new layout and a layout can post new events, so the two
        // alternate for a fixed number of rounds.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            editor->flushLayout();
        }
    }
    // Lets the caret's leaving finish its queued rewrite and the views follow.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            flush();
        }
    }
    scrivlet::BlockComponentWidget* view(const scrivlet::Path& path) const
    {
        const NodePtr node = state->getNodeAtPath(path);
        return node ? scrivlet::EditorService::of(*state).viewOf(node.get()) : nullptr;
    }
    VarnelTableBlockWidget* table(const scrivlet::Path& path = {0}) const
    {
        return qobject_cast<VarnelTableBlockWidget*>(view(path));
    }
    void select(const scrivlet::Path& path, int offset = 0)
    {
        state->updateSelectionWithReason(scrivlet::Selection::collapsed({path, offset}));
        flush();
    }
    // Looks at the topmost overlay entry. Gives null when nothing is open or when that entry is
    // not a context menu.
    ContextMenuPanel* menu() const
    {
        auto* host = scrivlet::OverlayHost::find(&window);
        auto* entry = host ? host->topEntry() : nullptr;
        return entry ? qobject_cast<ContextMenuPanel*>(entry->content()) : nullptr;
    }
    // Rows without a label add an empty text, so the size of the list is the number of rows. With
    // no menu open the list is empty.
    QStringList menuLabels() const
    {
        QStringList out;
        if (ContextMenuPanel* panel = menu())
            for (auto* row : panel->rows())
                out << row->label();
        return out;
    }
    MenuRow* menuRow(const QString& label) const
    {
        if (ContextMenuPanel* panel = menu())
            for (auto* row : panel->rows())
                if (row->label() == label)
                    return row;
        return nullptr;
    }

    // Declared before the state, which receives a pointer to it: members are built in this order
    // and destroyed in reverse, so the clock outlives its user.
    scrivlet::test::FakeTimerSource timers;
    QWidget window;
    std::unique_ptr<scrivlet::EditorState> state;
    scrivlet::ScrivletEditor* editor = nullptr;
};

} // namespace varnel::test
