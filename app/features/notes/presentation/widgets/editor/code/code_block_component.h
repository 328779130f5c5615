#pragma once

#include "core/theme/app_theme.h"
#include "editor/block_component/block_component_builder.h"
#include "editor/block_component/text_block_component_widget.h"
#include "features/notes/presentation/widgets/editor/code/syntax_highlighter.h"

#include <QPointer>
#include <optional>

namespace varnel {

class LanguageSelector;

// The application's "code" block: its text in the monospaced code style, coloured for its
// "language" (absent: "text", uncoloured), under a header with the language chip and a copy
// button, inside a framed box. The text is edited like any text block; only its painting
// differs: inline formats stored in it are not shown.
class CodeBlockComponentWidget : public scrivlet::TextBlockComponentWidget
{
    Q_OBJECT

public:
    static constexpr int outerMargin = 8;
    static constexpr int headerPadding = 6;
    static constexpr int textInset = 12;

    CodeBlockComponentWidget(scrivlet::NodePtr node, scrivlet::EditorService* service,
                             scrivlet::BlockComponentConfiguration configuration, double textScale);

    // The node's "language", or "text" when absent.
    [[nodiscard]] QString _language() const;
    [[nodiscard]] LanguageSelector* languageSelector() const { return m_languageSelector; }
    [[nodiscard]] QWidget* copyButton() const { return m_copyButton; }
    // The framed box (the block key's box), in this view's coordinates.
    [[nodiscard]] QRect frame() const { return m_frame; }

    // The run to paint for the run the rich text built from the node: the plain text in the
    // code style, coloured by the highlighter, cached while the text, the language, the scale
    // and the theme stay the same.
    [[nodiscard]] scrivlet::TextSpan _syntaxHighlightDecorator(const scrivlet::TextSpan& span);
    // How many times the decorator computed a run rather than giving the cached one.
    [[nodiscard]] int colouringCount() const { return m_colouringCount; }

    // The header's callbacks: one transaction writing "language" (also for the current one),
    // and the plain text to the clipboard with a short message.
    void changeLanguage(const QString& key);
    void copyCode();

    [[nodiscard]] QRectF getBlockRect(bool shiftWithBaseOffset = false) const override;

protected:
    [[nodiscard]] scrivlet::ScrivletRichText::Inputs richTextInputs() override;
    [[nodiscard]] QMargins textPadding() const override;
    [[nodiscard]] QColor caretColor() const override;
    [[nodiscard]] QColor textSelectionColor() const override;
    void rebuildContent() override;
    int layoutContent(int width) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] std::vector<scrivlet::TextSpan>
    _convertNodes(const std::vector<HighlightNode>& nodes,
                  const scrivlet::TextStyle& inherited) const;
    [[nodiscard]] std::optional<scrivlet::TextStyle>
    _getThemeStyle(const QString& styleClass) const;
    [[nodiscard]] scrivlet::TextStyle baseStyle() const;
    [[nodiscard]] Brightness brightness() const;
    [[nodiscard]] int headerHeight() const;

    struct CacheKey {
        QString plain;
        QString language;
        double scale = 1;
        Brightness brightness = Brightness::dark;
        QRgb textColor = 0;
        bool operator==(const CacheKey&) const = default;
    };
    struct Cache {
        CacheKey key;
        scrivlet::TextSpan run;
    };

    double m_textScale;
    SyntaxHighlighter m_highlighter;
    std::optional<Cache> m_cache;
    int m_colouringCount = 0;
    LanguageSelector* m_languageSelector = nullptr;
    QWidget* m_copyButton = nullptr;
    QRect m_frame;
};

class CodeBlockComponentBuilder : public scrivlet::BlockComponentBuilder
{
public:
    // `textScale` multiplies the code's font size (the editor panel's text scale).
    explicit CodeBlockComponentBuilder(double textScale = 1,
                                       scrivlet::BlockComponentConfiguration configuration = {})
        : BlockComponentBuilder(std::move(configuration)), textScale(textScale)
    {}

    // No children.
    [[nodiscard]] bool validate(const scrivlet::Node& node) const override
    {
        return node.children().empty();
    }
    // Code is typed as it is: no Markdown, replacement or menu trigger fires in it.
    [[nodiscard]] bool takesTypedTextVerbatim() const override { return true; }
    scrivlet::BlockComponentWidget* build(const scrivlet::BlockComponentContext& context) override;

    double textScale;
};

} // namespace varnel
