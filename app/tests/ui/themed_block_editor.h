#pragma once

#include "core/theme/app_colors_context.h"
#include "core/theme/app_theme.h"
#include "editor/block_component/block_component_widget.h"
#include "editor/block_component/standard_block_components.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "fake_timer_source.h"
#include "list_and_overlay/overlay_host.h"
#include "service/editor_service.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace varnel::test {

/// A themed window holding a mounted editor over `blocks`, with the standard builders and the
/// given ones in their place (the way the note editor panel assembles it). The editor is laid
/// out at `width` (its padding 10 on each side) before the constructor returns.
struct ThemedBlockEditor {
    ThemedBlockEditor(
        scrivlet::NodeList blocks,
        std::vector<std::pair<QString, std::shared_ptr<scrivlet::BlockComponentBuilder>>> builders,
        Brightness brightness = Brightness::dark, int width = 400, int height = 600)
    {
        scrivlet::OverlayHost::setAnimationsEnabled(false);
        window.resize(width, height);
        AppColorsContext::attach(&window, AppTheme::forBrightness(brightness));
        state = std::make_unique<scrivlet::EditorState>(
            scrivlet::Document(
                scrivlet::Node::create(QStringLiteral("page"), {}, std::move(blocks))),
            &timers);
        scrivlet::ScrivletEditor::Options options;
        options.blockComponentBuilders = scrivlet::standardBlockComponentBuilderMap();
        for (auto& [type, builder] : builders) {
            bool replaced = false;
            for (auto& [key, existing] : options.blockComponentBuilders)
                if (key == type) {
                    existing = builder;
                    replaced = true;
                }
            if (!replaced)
                options.blockComponentBuilders.emplace_back(type, builder);
        }
        options.editorStyle = scrivlet::EditorStyle::desktop(brightness == Brightness::dark);
        options.editorStyle.padding = QMargins(10, 0, 10, 0);
        options.timers = &timers;
        editor = new scrivlet::ScrivletEditor(*state, std::move(options), &window);
        editor->setGeometry(0, 0, width, height);
        window.show();
        flush();
    }
    ~ThemedBlockEditor()
    {
        delete editor;
        state.reset();
    }

    scrivlet::NodePtr node(const scrivlet::Path& path) const { return state->getNodeAtPath(path); }
    scrivlet::BlockComponentWidget* view(const scrivlet::Path& path) const
    {
        return scrivlet::EditorService::of(*state).viewOf(node(path).get());
    }
    template <class T> T* viewAs(const scrivlet::Path& path) const
    {
        return dynamic_cast<T*>(view(path));
    }
    /// Runs posted events and the editor's pending layout pass (twice: a pass may ask for one
    /// more, as the measured picture width does).
    void flush()
    {
        for (int i = 0; i < 2; ++i) {
            QCoreApplication::sendPostedEvents();
            editor->flushLayout();
        }
    }
    void setBrightness(Brightness brightness)
    {
        AppColorsContext::attach(&window, AppTheme::forBrightness(brightness));
        flush();
    }

    scrivlet::test::FakeTimerSource timers;
    QWidget window;
    std::unique_ptr<scrivlet::EditorState> state;
    scrivlet::ScrivletEditor* editor = nullptr;
};

} // namespace varnel::test
