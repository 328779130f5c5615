#include "gallery/note_editor_page.h"

#include "core/theme/app_colors_context.h"
#include "editor/block_component/standard_block_components.h"
#include "editor/editor_component/scrivlet_editor.h"
#include "editor_state/editor_state.h"
#include "features/notes/presentation/widgets/editor/code/code_block_component.h"
#include "features/notes/presentation/widgets/editor/image/varnel_image_block_component.h"
#include "service/editor_service.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPromise>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace varnel {

namespace {

using scrivlet::Attributes;
using scrivlet::Json;
using scrivlet::Node;
using scrivlet::NodeList;
using scrivlet::NodePtr;

/// Puts `builder` under `type`, in place of the builder registered there.
void setBuilder(scrivlet::BlockComponentBuilderMap& map, const QString& type,
                std::shared_ptr<scrivlet::BlockComponentBuilder> builder)
{
    for (auto& [key, existing] : map) {
        if (key == type) {
            existing = std::move(builder);
            return;
        }
    }
    map.emplace_back(type, std::move(builder));
}

NodePtr paragraph(const QString& text)
{
    return Node::create(QStringLiteral("paragraph"),
                        Attributes{{"delta", Json::array({Json{{"insert", text.toStdString()}}})}});
}

// --- Image block --------------------------------------------------------------------------

/// A landscape of sky, sun and hills, as PNG bytes.
QByteArray samplePicture()
{
    QImage image(480, 270, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 270);
    sky.setColorAt(0, QColor(0x2f, 0x80, 0xed));
    sky.setColorAt(1, QColor(0xa8, 0xd8, 0xff));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xd5, 0x4f));
    p.drawEllipse(QPointF(370, 80), 38, 38);
    p.setBrush(QColor(0x43, 0xa0, 0x47));
    p.drawEllipse(QPointF(120, 330), 260, 150);
    p.setBrush(QColor(0x2e, 0x7d, 0x32));
    p.drawEllipse(QPointF(400, 350), 240, 140);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// The gallery's vault: "sample" is the picture, "pending" never arrives, anything else fails.
QCoro::Task<QByteArray> galleryVaultPicture(QString imageId)
{
    if (imageId == QLatin1String("pending")) {
        // Never finished, never destroyed: the picture stays loading.
        static auto* never = [] {
            auto* promise = new QPromise<QByteArray>;
            promise->start();
            return promise;
        }();
        const QByteArray bytes = co_await never->future();
        co_return bytes;
    }
    if (imageId != QLatin1String("sample"))
        throw std::runtime_error("Image not found");
    co_return samplePicture();
}

void registerImageBlock(scrivlet::BlockComponentBuilderMap& map)
{
    setBuilder(map, QStringLiteral("image"),
               std::make_shared<VarnelImageBlockComponentBuilder>(
                   VaultImageLoader(galleryVaultPicture)));
}

NodePtr image(const QString& url, const char* align, std::optional<double> width)
{
    Attributes attributes{{"url", url.toStdString()}, {"align", align}, {"height", nullptr}};
    attributes.set("width", width ? Json(*width) : Json(nullptr));
    return Node::create(QStringLiteral("image"), attributes);
}

// --- Code block ---------------------------------------------------------------------------

void registerCodeBlock(scrivlet::BlockComponentBuilderMap& map)
{
    setBuilder(map, QStringLiteral("code"), std::make_shared<CodeBlockComponentBuilder>());
}

NodePtr code(const char* language, const char* text)
{
    return Node::create(QStringLiteral("code"),
                        Attributes{{"delta", Json::array({Json{{"insert", text}}})},
                                   {"language", language}});
}

} // namespace

scrivlet::BlockComponentBuilderMap NoteEditorPage::builders()
{
    auto map = scrivlet::standardBlockComponentBuilderMap();
    registerImageBlock(map);
    registerCodeBlock(map);
    return map;
}

NodeList NoteEditorPage::imageSamples()
{
    const QString data = QStringLiteral("data:image/png;base64,") +
                         QString::fromLatin1(samplePicture().toBase64());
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

NodeList NoteEditorPage::codeSamples()
{
    return {
        code("cpp", "#include <vector>\n\n// Sums the even numbers.\nint sumEven(const "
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

NoteEditorPage::NoteEditorPage(NodeList blocks, QWidget* parent)
    : QWidget(parent),
      m_state(std::make_unique<scrivlet::EditorState>(
          scrivlet::Document(Node::create(QStringLiteral("page"), {}, std::move(blocks)))))
{
    scrivlet::ScrivletEditor::Options options;
    options.blockComponentBuilders = builders();
    options.editorStyle =
        scrivlet::EditorStyle::desktop(AppColorsContext::theme(parent).brightness == Brightness::dark);
    options.editorStyle.padding = QMargins(40, 16, 40, 16);
    m_editor = new scrivlet::ScrivletEditor(*m_state, std::move(options), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
}

NoteEditorPage::~NoteEditorPage()
{
    delete m_editor;
}

void NoteEditorPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_editor && AppColorsContext::hasTheme(this)) {
        auto style = m_editor->service().editorStyle();
        const auto desktop =
            scrivlet::EditorStyle::desktop(AppColorsContext::theme(this).brightness == Brightness::dark);
        style.cursorColor = desktop.cursorColor;
        style.selectionColor = desktop.selectionColor;
        style.textStyleConfiguration = desktop.textStyleConfiguration;
        m_editor->setEditorStyle(style);
    }
}

} // namespace varnel
