#include "gallery/note_editor_page.h"

#include "core/theme/app_colors_context.h"
#include "core/widgets/app_button.h"
#include "editor/block_component/standard_block_components.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "extensions/blocks/standard_block_nodes.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace varnel {

NoteEditorPage::NoteEditorPage(QWidget* parent) : QWidget(parent)
{
    NoteEditorPageParts parts;
    parts.builders = scrivlet::standardBlockComponentBuilderMap();
    parts.blocks.push_back(scrivlet::paragraphNode(
        {.text = QStringLiteral("The note editor with the application's own blocks.")}));

    addTableParts(parts);

    m_state = std::make_unique<scrivlet::EditorState>(scrivlet::Document(
        scrivlet::Node::create(QStringLiteral("page"), {}, std::move(parts.blocks))));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 4);
    for (const auto& [label, action] : parts.actions) {
        auto* button = new AppButton(AppButton::Variant::outlined, label, this);
        connect(button, &QPushButton::clicked, this, [this, action = action] { action(*m_state); });
        bar->addWidget(button);
    }
    bar->addStretch(1);
    layout->addLayout(bar);
    scrivlet::ScrivletEditor::Options options;
    options.editorStyle = scrivlet::EditorStyle::desktop(
        AppColorsContext::hasTheme(parent) &&
        AppColorsContext::theme(parent).brightness == Brightness::dark);
    options.blockComponentBuilders = std::move(parts.builders);
    m_editor = new scrivlet::ScrivletEditor(*m_state, std::move(options), this);
    layout->addWidget(m_editor, 1);
}

NoteEditorPage::~NoteEditorPage()
{
    // The editor's views go before the state they show.
    delete m_editor;
}

} // namespace varnel
