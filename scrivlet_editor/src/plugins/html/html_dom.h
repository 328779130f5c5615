#pragma once

#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace scrivlet {

// A small HTML tree: elements (lower-case local name, ordered attributes, child nodes), text,
// comments and document types. The decoder reads parsed HTML through it; the encoder builds
// its output with it and prints it by the HTML fragment serialisation rules.
class HtmlDomNode
{
public:
    enum class Kind { element, text, comment, documentType };
    using Attribute = std::pair<QString, QString>;

    static std::unique_ptr<HtmlDomNode> element(QString localName,
                                                std::vector<Attribute> attributes = {});
    static std::unique_ptr<HtmlDomNode> text(QString data);
    static std::unique_ptr<HtmlDomNode> comment(QString data);
    static std::unique_ptr<HtmlDomNode> documentType(QString name);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] bool isElement() const { return m_kind == Kind::element; }
    [[nodiscard]] bool isText() const { return m_kind == Kind::text; }
    [[nodiscard]] const QString& localName() const { return m_name; }
    // Text, comment data or the document type's name.
    [[nodiscard]] const QString& data() const { return m_name; }

    [[nodiscard]] const std::vector<Attribute>& attributes() const { return m_attributes; }
    // Null when absent.
    [[nodiscard]] const QString* attribute(QStringView name) const;
    // An existing attribute keeps its place.
    void setAttribute(const QString& name, const QString& value);

    [[nodiscard]] const std::vector<std::unique_ptr<HtmlDomNode>>& childNodes() const
    {
        return m_children;
    }
    [[nodiscard]] std::vector<const HtmlDomNode*> elementChildren() const;
    HtmlDomNode* append(std::unique_ptr<HtmlDomNode> child);

    // The concatenated text of all descendant text nodes (a text node's own data; a comment's
    // data for a comment).
    [[nodiscard]] QString textContent() const;
    // The node as HTML: an element with its start tag, contents and end tag, a text escaped,
    // a comment as "<!--data-->".
    [[nodiscard]] QString outerHtml() const;

    ~HtmlDomNode();

private:
    HtmlDomNode(Kind kind, QString name) : m_kind(kind), m_name(std::move(name)) {}

    Kind m_kind;
    QString m_name;
    std::vector<Attribute> m_attributes;
    std::vector<std::unique_ptr<HtmlDomNode>> m_children;
};

using HtmlDomNodePtr = std::unique_ptr<HtmlDomNode>;

// Serialises a list of nodes one after another.
[[nodiscard]] QString serializeHtmlNodes(const std::vector<HtmlDomNodePtr>& nodes);

} // namespace scrivlet
