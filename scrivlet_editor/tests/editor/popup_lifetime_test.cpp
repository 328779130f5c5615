/*
 * Checks that a popup never outlives the editor it belongs to. The single test opens each kind of
 * popup in a fresh editor, ends that editor in one of two ways, and expects no popup to remain and
 * the keep-focus counter to be back at zero. The editor sits inside a separate window because the
 * popups are hosted by that window, which survives the editor. After each end the window is sent
 * keys and a click, so that anything still pointing at the editor would be reached.
 */
#include "editor/block_component/table/table_action_handler.h"
#include "editor/block_component/table/table_block_component.h"
#include "editor/block_component/table/table_color_menu.h"
#include "editor/block_component/table/table_view.h"
#include "editor_test_fixture.h"
#include "extensions/services/keep_editor_focus_notifier.h"
#include "extensions/table/table_node.h"
#include "list_and_overlay/overlay_host.h"
#include "list_and_overlay/upload_image_menu.h"

#include <QTest>

#include <functional>

using namespace scrivlet;
using namespace scrivlet::test;

namespace {

// An editor inside a window of its own, as a note pane sits in the workspace: the window stays
// when the editor goes (a note is closed, the vault locks).
struct WindowedEditor {
    // The animation switch and the counter are global, so both are set before anything is built
    // and a previous run cannot affect the counts.
    WindowedEditor()
    {
        OverlayHost::setAnimationsEnabled(false);
        keepEditorFocusNotifier().reset();
        const std::vector<std::vector<QString>> texts{{QStringLiteral("a"), QStringLiteral("b")}};
        // Each inner list becomes one column, so the table has a single column with the cells "a"
        // and "b". It is the second block, at path {1}.
        const std::vector<TableNode::Column> columns(texts.begin(), texts.end());
        NodeList blocks{block("paragraph", QStringLiteral("linked text")),
                        TableNode::fromList(columns).node()};
        state = std::make_unique<EditorState>(
            Document(Node::create(QStringLiteral("page"), {}, std::move(blocks))), &timers);
        ScrivletEditor::Options options;
        options.editorStyle = testStyle();
        options.timers = &timers;
        // The window is the editor's parent, and the guarded pointer turns null once the editor is
        // deleted. The settling and the clean-up below rely on that.
        editor = new ScrivletEditor(*state, std::move(options), window.get());
        window->resize(600, 500);
        editor->resize(600, 500);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        editor->setFocus();
        settle();
    }
    ~WindowedEditor()
    {
        // The editor refers to the state and goes before it. If the test has already deleted it,
        // the pointer is null and the delete does nothing.
        delete editor.data();
        window.reset();
        state.reset();
    }
    void settle()
    {
        // Handling one event can queue more, so the cycle is repeated. Deferred deletions are
        // asked for by type because a plain call does not deliver them outside an event loop.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            if (editor)
                editor->flushLayout();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void select(const Selection& selection)
    {
        state->updateSelectionWithReason(selection, SelectionUpdateReason::uiEvent);
        settle();
    }
    int popups() const
    {
        // A window that has no host yet counts as having no popups.
        OverlayHost* host = OverlayHost::find(window.get());
        return host ? host->count() : 0;
    }
    // Returns null when the widget at path {1} is not a table component or does not exist, so
    // callers check the result first.
    TableView* table() const
    {
        auto* view = dynamic_cast<TableBlockComponentWidget*>(
            EditorService::of(*state).viewOf(state->getNodeAtPath({1}).get()));
        return view ? view->tableView() : nullptr;
    }

    FakeTimerSource timers;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    std::unique_ptr<EditorState> state;
    QPointer<ScrivletEditor> editor;
};

} // namespace

TEST(PopupLifetime, EveryPopupClosesWithItsEditorAndLeavesNothingBehind)
{
    struct Popup {
        const char* name;
        std::function<void(WindowedEditor&)> open;
        int keepFocus; // how much the open popup raises the counter
    };
    // Offset 11 is the end of "linked text", and 0 to 6 covers "linked". The slash, link and
    // upload popups raise the counter by one; the two table popups leave it alone.
    const Popup popups[] = {
        {"slash menu",
         [](WindowedEditor& e) {
             e.select(Selection::collapsed({{0}, 11}));
             QTest::keyClick(e.editor.data(), Qt::Key_Slash);
         },
         1},
        {"link menu",
         [](WindowedEditor& e) {
             e.select(Selection{{{0}, 0}, {{0}, 6}});
             QTest::keyClick(e.editor.data(), Qt::Key_K, Qt::ControlModifier);
         },
         1},
        {"upload popup",
         [](WindowedEditor& e) {
             e.select(Selection::collapsed({{0}, 11}));
             showImageMenu(*e.state, nullptr);
         },
         1},
        {"table menu",
         [](WindowedEditor& e) {
             // A failed ASSERT in here leaves only the lambda. The popup count checked after
             // opening is what then stops the test.
             ASSERT_NE(e.table(), nullptr);
             showActionMenu(e.table()->rowHandle(0), e.state->getNodeAtPath({1}), *e.state, 0,
                            TableDirection::row);
         },
         0},
        {"colour picker",
         [](WindowedEditor& e) {
             ASSERT_NE(e.table(), nullptr);
             showTableColorMenu(e.table(), *e.state, OverlayPosition{20.0, {}, 20.0, {}},
                                std::nullopt, [](const QString&) {});
         },
         0},
    };
    struct Ending {
        const char* name;
        bool destroyEditor; // else the editor state is disposed (the note closes under it)
    };
    const Ending endings[] = {{"the editor is destroyed", true},
                              {"the editor state is disposed", false}};
    for (const auto& ending : endings) {
        // Every popup is paired with both endings, ten runs in all, each with its own window,
        // editor and state.
        for (const auto& popup : popups) {
            SCOPED_TRACE(std::string(popup.name) + ", " + ending.name);
            WindowedEditor e;
            popup.open(e);
            e.settle();
            ASSERT_EQ(e.popups(), 1);
            EXPECT_EQ(keepEditorFocusNotifier().value(), popup.keepFocus);

            if (ending.destroyEditor)
                delete e.editor.data();
            else
                e.state->dispose();
            e.settle();
            EXPECT_EQ(e.popups(), 0);
            // Nothing of the editor is left for a popup to reach: the state goes too, and the
            // window still takes a key and a click.
            delete e.editor.data();
            // By now the editor is deleted under either ending, so the state can go without
            // leaving it a dangling reference.
            e.state.reset();
            QTest::keyClick(e.window.get(), Qt::Key_A);
            QTest::keyClick(e.window.get(), Qt::Key_Escape);
            QTest::mouseClick(e.window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
            e.settle();
            // Popups that raised the counter must have lowered it again although their editor went
            // away first.
            EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
            e.window.reset();
        }
    }
}
