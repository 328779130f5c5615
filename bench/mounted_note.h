#pragma once

// A generated note mounted in a real editor widget, with keys sent to it as a person presses
// them: what the key benchmarks share.
#include "bench_run.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "extensions/keyboard/keybinding.h"
#include "features/notes/presentation/widgets/editor/shortcuts/note_editor_panel_hooks.h"
#include "scrivlet/core/document.h"

#include <QApplication>
#include <QKeyEvent>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace varnel::bench {

/// `blockCount` blocks of one line each: every tenth a heading, every other fifth a bullet.
inline scrivlet::Document keyBenchDocument(int blockCount)
{
    using namespace scrivlet;
    NodeList blocks;
    for (int i = 0; i < blockCount; ++i) {
        const char* type = i % 10 == 0 ? "heading" : (i % 5 == 0 ? "bulleted_list" : "paragraph");
        const QString text =
            QStringLiteral("Block %1: the quick brown fox jumps over the lazy dog.").arg(i);
        Attributes attributes{{"delta", Json::array({Json{{"insert", text.toStdString()}}})}};
        if (i % 10 == 0)
            attributes.set("level", 2);
        blocks.push_back(Node::create(QString::fromLatin1(type), attributes));
    }
    return Document(Node::create(QStringLiteral("page"), {}, std::move(blocks)));
}

/// The note in a shown, focused editor with the caret at `caret`. `lists` puts the lists under
/// test into the options (they may use the hooks); without it the editor has its standard lists.
struct MountedNote {
    using Lists =
        std::function<void(scrivlet::ScrivletEditor::Options&, DetachedNoteEditorPanelHooks&)>;

    MountedNote(int blockCount, const scrivlet::Position& caret, const Lists& lists = {})
        : state(keyBenchDocument(blockCount))
    {
        scrivlet::ScrivletEditor::Options options;
        if (lists)
            lists(options, hooks);
        editor = std::make_unique<scrivlet::ScrivletEditor>(state, std::move(options));
        editor->resize(900, 700);
        editor->show();
        editor->flushLayout();
        editor->setFocus();
        state.updateSelectionWithReason(scrivlet::Selection::collapsed(caret),
                                        scrivlet::SelectionUpdateReason::uiEvent);
        editor->flushLayout();
    }
    void key(Qt::Key key, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(editor.get(), &press);
        editor->flushLayout();
    }
    [[nodiscard]] std::size_t blockCount() const
    {
        return state.document().root()->children().size();
    }

    scrivlet::EditorState state;
    DetachedNoteEditorPanelHooks hooks;
    std::unique_ptr<scrivlet::ScrivletEditor> editor;
};

/// The key benchmarks' main: an offscreen application with the digit key names registered.
inline int runKeyBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    scrivlet::extendKeyToCodeMappingWithDigits();
    benchmark::Initialize(&argc, argv);
    varnel::bench::runSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace varnel::bench
