#pragma once

#include "scrivlet/core/document.h"

#include <QStringList>
#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace scrivlet::test {

// A paragraph holding plain `text`.
inline NodePtr textBlock(const QString& text, NodeList children = {},
                         const QString& type = QStringLiteral("paragraph"))
{
    Json delta = Json::array();
    if (!text.isEmpty())
        delta.push_back(Json{{"insert", text.toStdString()}});
    return Node::create(type, Attributes{{"delta", delta}}, std::move(children));
}

// A text block of the given type holding plain `text`.
inline NodePtr typed(const QString& type, const QString& text, NodeList children = {})
{
    return textBlock(text, std::move(children), type);
}

// A page of paragraphs with the given texts.
inline Document documentOf(const QStringList& texts)
{
    NodeList blocks;
    for (const auto& t : texts)
        blocks.push_back(textBlock(t));
    return Document(Node::create(QStringLiteral("page"), {}, std::move(blocks)));
}

// The top-level texts joined with "|", nested blocks in brackets.
inline QString outline(const NodePtr& node)
{
    QStringList parts;
    for (const auto& child : node->children()) {
        QString part = child->delta() ? child->delta()->toPlainText() : child->type();
        if (!child->children().empty())
            part += QLatin1Char('[') + outline(child) + QLatin1Char(']');
        parts << part;
    }
    return parts.join(QLatin1Char('|'));
}

inline QString outline(const Document& document)
{
    return outline(document.root());
}

} // namespace scrivlet::test

namespace scrivlet::test {

// A page holding `blocks`.
inline Document pageOf(NodeList blocks)
{
    return Document(Node::create(QStringLiteral("page"), {}, std::move(blocks)));
}

// A block without text ("divider", "image", ...).
inline NodePtr bareBlock(const QString& type, NodeList children = {})
{
    return Node::create(type, {}, std::move(children));
}

// A text block of `type` with runs of (text, attributes).
inline NodePtr runsBlock(const std::vector<std::pair<QString, Json>>& runs,
                         const QString& type = QStringLiteral("paragraph"))
{
    Json delta = Json::array();
    for (const auto& [text, attributes] : runs) {
        Json op{{"insert", text.toStdString()}};
        if (!attributes.is_null())
            op["attributes"] = attributes;
        delta.push_back(op);
    }
    return Node::create(type, Attributes{{"delta", delta}});
}

} // namespace scrivlet::test
