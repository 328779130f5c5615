/*
 * Shows a fixed list of blocks in a real editor, with the image and code builders of the gallery
 * registered over the standard ones. The static functions supply the lists, and the constructor
 * wraps one in a page node, makes the editor state from it and hands that state to the editor by
 * reference. The state must therefore outlive the editor, which the destructor sees to. Theme
 * changes reach the editor through changeEvent.
 */
#include "gallery/note_block_samples_page.h"

#include "core/theme/app_colors_context.h"
#include "editor/block_component/standard_block_components.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "gallery/note_block_builders.h"
#include "service/editor_service.h"

#include <QEvent>
#include <QVBoxLayout>

namespace varnel {

namespace {

using scrivlet::Attributes;
using scrivlet::Json;
using scrivlet::Node;
using scrivlet::NodeList;
using scrivlet::NodePtr;

// The text becomes a delta with a single insert and no formatting.
NodePtr paragraph(const QString& text)
{
    return Node::create(QStringLiteral("paragraph"),
                        Attributes{{"delta", Json::array({Json{{"insert", text.toStdString()}}})}});
}

// Without a width the attribute is still written, as null, and the height is null in each sample.
NodePtr image(const QString& url, const char* align, std::optional<double> width)
{
    Attributes attributes{{"url", url.toStdString()}, {"align", align}, {"height", nullptr}};
    attributes.set("width", width ? Json(*width) : Json(nullptr));
    return Node::create(QStringLiteral("image"), attributes);
}

NodePtr code(const char* language, const char* text)
{
    return Node::create(
        QStringLiteral("code"),
        Attributes{{"delta", Json::array({Json{{"insert", text}}})}, {"language", language}});
}

} // namespace

// Captions sit at even indexes and their pictures at odd ones, so the picture under "Selected" is
// block 7. Adding or removing a block before it shifts that index, which selectedImageSample has
// to match.
NodeList NoteBlockSamplesPage::imageSamples()
{
    const QString data = QStringLiteral("data:image/png;base64,") +
                         QString::fromLatin1(gallerySamplePicture().toBase64());
    return {
        paragraph(QStringLiteral("Left, 240 wide")),
        image(data, "left", 240),
        paragraph(QStringLiteral("Centred, from the vault")),
        image(QStringLiteral("varnel://image/sample"), "center", 320),
        paragraph(QStringLiteral("Right, 200 wide")),
        image(data, "right", 200),
        paragraph(QStringLiteral("Selected")),
        image(data, "center", 260),
        paragraph(QStringLiteral("Loading")),
        image(QStringLiteral("varnel://image/pending"), "center", std::nullopt),
        paragraph(QStringLiteral("Failed")),
        image(QStringLiteral("varnel://image/missing"), "center", std::nullopt),
    };
}

// One block per language, chosen to include comments, strings, numbers and nested indentation for
// the highlighting to show.
NodeList NoteBlockSamplesPage::codeSamples()
{
    return {
        code("cpp",
             "#include <vector>\n\n// Sums the even numbers.\nint sumEven(const "
             "std::vector<int>& xs)\n{\n    int total = 0;\n    for (int x : xs)\n        if "
             "(x % 2 == 0)\n            total += x;\n    return total;\n}"),
        code("python", "def greet(name: str) -> str:\n    # Say hello\n    return f\"Hello, "
                       "{name}!\"\n\nprint(greet(\"world\"))"),
        code("typescript", "interface Note {\n  id: string;\n  pinned: boolean;\n}\n\nconst "
                           "title = (n: Note): string => `Note ${n.id}`;"),
        code("yaml", "# Sync settings\nserver: https://sync.example.org\nretries: 3\nfolders:\n  "
                     "- inbox\n  - archive\nenabled: true"),
        code("markdown", "# Release notes\n\n- **Faster** start-up\n- *Quieter* sync\n\nSee "
                         "[the guide](https://example.org)."),
        code("rust", "fn main() {\n    let names = vec![\"a\", \"b\"];\n    for n in &names {\n  "
                     "      println!(\"{}\", n); // each\n    }\n}"),
    };
}

NoteBlockSamplesPage::NoteBlockSamplesPage(NodeList blocks, QWidget* parent)
    : QWidget(parent), m_state(std::make_unique<scrivlet::EditorState>(scrivlet::Document(
                           Node::create(QStringLiteral("page"), {}, std::move(blocks)))))
{
    scrivlet::ScrivletEditor::Options options;
    options.blockComponentBuilders = scrivlet::standardBlockComponentBuilderMap();
    // The registrations come after the standard map is assigned; the other way round, the
    // assignment would throw them away.
    registerImageBlock(options.blockComponentBuilders);
    registerCodeBlock(options.blockComponentBuilders);
    options.editorStyle = scrivlet::EditorStyle::desktop(
        AppColorsContext::theme(parent).brightness == Brightness::dark);
    options.editorStyle.padding = QMargins(40, 16, 40, 16);
    m_editor = new scrivlet::ScrivletEditor(*m_state, std::move(options), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
}

// The index addresses a top-level block, and offsets 0 to 1 span it: selectBlock(7) selects from
// {[7], 0} to {[7], 1}. This suits blocks without text, such as images; in a code block it would
// cover one character.
void NoteBlockSamplesPage::selectBlock(int index)
{
    m_state->updateSelectionWithReason(scrivlet::Selection{{{index}, 0}, {{index}, 1}});
}

NoteBlockSamplesPage::~NoteBlockSamplesPage()
{
    // Members are destroyed before QWidget deletes its children, so without this line the editor
    // would briefly outlive the m_state it refers to.
    delete m_editor;
}

void NoteBlockSamplesPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A theme switch restyles the window: the editor's own colours follow it.
    const bool restyled =
        event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange;
    // Change events can arrive while the constructor is still running or when no theme can be
    // found, hence both checks.
    if (restyled && m_editor && AppColorsContext::hasTheme(this)) {
        // Starts from the style in use and replaces just the theme-dependent parts, so the padding
        // of 40 and 16 set in the constructor survives a switch.
        auto style = m_editor->service().editorStyle();
        const auto desktop = scrivlet::EditorStyle::desktop(
            AppColorsContext::theme(this).brightness == Brightness::dark);
        style.cursorColor = desktop.cursorColor;
        style.selectionColor = desktop.selectionColor;
        style.textStyleConfiguration = desktop.textStyleConfiguration;
        m_editor->setEditorStyle(style);
    }
}

} // namespace varnel
