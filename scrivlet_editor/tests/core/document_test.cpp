#include "core/document.h"
#include "core/type_error.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace scrivlet;

namespace {
NodePtr paragraph(const char* text = "")
{
    return Node::create("paragraph", Attributes{{"delta", Json::array({{{"insert", text}}})}});
}

Document docOf(NodeList blocks)
{
    return Document(Node::create("page", {}, std::move(blocks)));
}

QString textOf(const NodePtr& node)
{
    return node->delta()->toPlainText();
}
} // namespace

TEST(DocumentJsonTest, StoredTextRoundTripsByteForByte)
{
    const char* cases[] = {
        R"({"document":{"type":"page"}})",
        R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})",
        R"({"document":{"type":"page","children":[{"type":"heading","data":{"level":2,"delta":[{"insert":"Title","attributes":{"bold":true,"font_color":"0xffff0000"}}]}},{"type":"image","data":{"url":"a.png","width":160.0,"height":90,"align":"center"}},{"type":"bulleted_list","children":[{"type":"paragraph","data":{"delta":[{"insert":"nested ü 👍🏽"}]}}],"data":{"delta":[{"insert":"x"}]}}]}})",
        R"({"document":{"type":"page","children":[{"type":"table","children":[{"type":"table/cell","data":{"colPosition":0,"rowPosition":0,"width":80.5}}],"data":{"colsLen":1,"rowsLen":1,"config":{"b":[1,2.0,"x"],"a":{}}}}]}})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const Document doc = Document::fromJsonText(QByteArray(text));
        EXPECT_EQ(doc.toJsonText(), QByteArray(text));
    }
}

TEST(DocumentJsonTest, NullAttributesAreLeftOutOnWrite)
{
    const Document doc = Document::fromJsonText(QByteArray(
        R"({"document":{"type":"page","children":[{"type":"todo_list","data":{"checked":null}},{"type":"paragraph","data":{"a":1,"b":null,"c":2}}]}})"));
    EXPECT_EQ(
        doc.toJsonText(),
        QByteArray(
            R"({"document":{"type":"page","children":[{"type":"todo_list","data":{}},{"type":"paragraph","data":{"a":1,"c":2}}]}})"));
    // Null values stay in memory.
    EXPECT_TRUE(doc.nodeAtPath({0})->attributes().contains("checked"));
}

TEST(DocumentJsonTest, MalformedDocumentsFailWithTypeError)
{
    const char* cases[] = {
        R"({})",
        R"({"document":null})",
        R"({"document":[]})",
        R"({"document":{"children":[]}})",
        R"({"document":{"type":3}})",
        R"({"document":{"type":"page","data":null}})",
        R"({"document":{"type":"page","data":[]}})",
        R"({"document":{"type":"page","children":null}})",
        R"({"document":{"type":"page","children":{}}})",
        R"({"document":{"type":"page","children":[1]}})",
        R"({"document":{"type":"page","children":[{"type":"p","data":null}]}})",
        R"({"document":{"type":"page","children":[{"type":"p","data":{"delta":[{"insert":"a","attributes":1}]}}]}})",
        R"(not json)",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        bool threw = false;
        try {
            const Document doc = Document::fromJsonText(QByteArray(text));
            // A bad delta only fails when it is read.
            (void)doc.nodeAtPath({0})->delta();
        } catch (const TypeError&) {
            threw = true;
        }
        EXPECT_TRUE(threw);
    }
}

TEST(DocumentJsonTest, BlankDocuments)
{
    EXPECT_EQ(
        Document::blank(true).toJsonText(),
        QByteArray(
            R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})"));
    EXPECT_EQ(Document::blank().toJsonText(), QByteArray(R"({"document":{"type":"page"}})"));
    const Document doc = Document::fromJsonText(QByteArray(R"({"document":{"type":"page"}})"));
    EXPECT_TRUE(doc.root()->children().empty());
    EXPECT_TRUE(doc.root()->attributes().isEmpty());
}

TEST(NodeTest, InsertPositionsAreClamped)
{
    struct Case {
        const char* name;
        int position;
        int expectedIndex;
    };
    const Case cases[] = {{"negative goes first", -3, 0},
                          {"zero goes first", 0, 0},
                          {"middle", 1, 1},
                          {"beyond end goes last", 9, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = Node::create("page", {}, {paragraph("a"), paragraph("b")});
        auto node = paragraph("new");
        root->insert(node, c.position);
        EXPECT_EQ(node->path(), Path{c.expectedIndex});
        EXPECT_EQ(node->parent(), root.get());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(root->children()[std::size_t(i)]->path(), Path{i});
    }
}

TEST(NodeTest, MovingANodeNotifiesBothParents)
{
    auto a = Node::create("page", {}, {paragraph("x")});
    auto b = Node::create("page");
    int aNotified = 0, bNotified = 0;
    a->addListener([&] { ++aNotified; });
    b->addListener([&] { ++bNotified; });
    NodePtr moved = a->children().front();
    b->insert(moved);
    EXPECT_TRUE(a->children().empty());
    EXPECT_EQ(moved->parent(), b.get());
    EXPECT_EQ(aNotified, 1);
    EXPECT_EQ(bNotified, 1);
    EXPECT_TRUE(moved->unlink());
    EXPECT_FALSE(moved->unlink());
    EXPECT_EQ(moved->parent(), nullptr);
}

TEST(NodeTest, PathsNeighboursAndLookups)
{
    auto doc = docOf({paragraph("a"), Node::create("quote", {}, {paragraph("b"), paragraph("c")})});
    NodePtr c = doc.nodeAtPath({1, 1});
    ASSERT_TRUE(c);
    EXPECT_EQ(textOf(c), "c");
    EXPECT_EQ(c->path(), (Path{1, 1}));
    EXPECT_EQ(textOf(c->previous()), "b");
    EXPECT_EQ(c->next(), nullptr);
    EXPECT_EQ(doc.nodeAtPath({}), doc.root());
    EXPECT_EQ(doc.nodeAtPath({1, 2}), nullptr);
    EXPECT_EQ(doc.nodeAtPath({-1}), nullptr);
    EXPECT_EQ(doc.root()->childAtIndexOrNull(2), nullptr);
    // Paths follow structural changes.
    doc.root()->insert(paragraph("z"), 0);
    EXPECT_EQ(c->path(), (Path{2, 1}));
}

TEST(DocumentTest, InsertAtPaths)
{
    struct Case {
        const char* name;
        Path path;
        bool inserted;
        int expectedIndex;
    };
    const Case cases[] = {{"before an existing node", {1}, true, 1},
                          {"just past the end appends", {2}, true, 2},
                          {"two past the end appends", {3}, true, 2},
                          {"missing parent", {5, 0}, false, -1},
                          {"empty path", {}, false, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = docOf({paragraph("a"), paragraph("b")});
        auto n1 = paragraph("n1");
        auto n2 = paragraph("n2");
        EXPECT_EQ(doc.insert(c.path, {n1, n2}), c.inserted);
        if (c.inserted) {
            EXPECT_EQ(n1->path(), Path{c.expectedIndex});
            EXPECT_EQ(n2->path(), Path{c.expectedIndex + 1});
        } else {
            EXPECT_EQ(n1->parent(), nullptr);
        }
    }
    auto doc = docOf({});
    EXPECT_FALSE(doc.insert({0}, {}));
}

TEST(NodeTest, CopyWithIsDeepWithFreshIds)
{
    auto source = Node::create("quote", Attributes{{"level", 1}}, {paragraph("a")});
    auto copy = source->copyWith();
    EXPECT_NE(copy->id(), source->id());
    EXPECT_NE(copy->children().front()->id(), source->children().front()->id());
    EXPECT_NE(copy->children().front(), source->children().front());
    EXPECT_EQ(copy->toJson(), source->toJson());
    copy->updateAttributes(Attributes{{"level", 2}});
    EXPECT_EQ(source->attributes().value("level"), 1);
    EXPECT_EQ(source->id().size(), 6);
    // Reading attributes gives a copy.
    Attributes read = source->attributes();
    read.set("level", 9);
    EXPECT_EQ(source->attributes().value("level"), 1);
}

TEST(NodeTest, UpdateAttributesComposes)
{
    auto node = Node::create("todo_list", Attributes{{"checked", true}, {"x", nullptr}, {"y", 1}});
    int notified = 0;
    node->addListener([&] { ++notified; });
    node->updateAttributes(Attributes{{"checked", nullptr}});
    EXPECT_FALSE(node->attributes().contains("checked"));
    EXPECT_FALSE(node->attributes().contains("x"));
    EXPECT_EQ(node->attributes().value("y"), 1);
    node->updateAttributes({});
    EXPECT_EQ(notified, 2);
}

TEST(AttributesTest, ComposeAndInvert)
{
    EXPECT_EQ(composeAttributes(Attributes{{"a", 1}}, Attributes{{"a", nullptr}}), std::nullopt);
    EXPECT_EQ(composeAttributes(Attributes{{"a", 1}}, Attributes{{"a", nullptr}}, true),
              (Attributes{{"a", nullptr}}));
    const auto composed =
        composeAttributes(Attributes{{"a", 1}, {"b", 2}}, Attributes{{"c", 3}, {"a", 4}});
    EXPECT_EQ(composed->toJson().dump(), R"({"a":4,"b":2,"c":3})");

    const Json d = Json::array({{{"insert", "D"}}});
    const Json e = Json::array({{{"insert", "E"}}});
    EXPECT_EQ(invertAttributes(Attributes{{"delta", d}, {"level", 2}}, Attributes{{"delta", e}}),
              (Attributes{{"delta", d}, {"level", 2}}));
    EXPECT_EQ(invertAttributes(Attributes{}, Attributes{{"checked", true}}),
              (Attributes{{"checked", nullptr}}));
    // Order does not matter for equality; 1 and 1.0 stay apart when written.
    EXPECT_EQ((Attributes{{"a", 1}, {"b", 2}}), (Attributes{{"b", 2}, {"a", 1}}));
    EXPECT_EQ(Attributes({{"w", 160.0}}).toJson().dump(), R"({"w":160.0})");
}

TEST(NodeIteratorTest, WalksInDocumentOrderPastTheStartSubtree)
{
    // page: a, q(b, c(d)), e
    auto doc =
        docOf({paragraph("a"),
               Node::create(
                   "quote", Attributes{{"delta", Json::array({{{"insert", "q"}}})}},
                   {paragraph("b"),
                    Node::create("quote", Attributes{{"delta", Json::array({{{"insert", "c"}}})}},
                                 {paragraph("d")})}),
               paragraph("e")});
    auto texts = [](NodeList nodes) {
        QStringList out;
        for (const auto& n : nodes)
            out << n->delta()->toPlainText();
        return out.join(',');
    };
    EXPECT_EQ(texts(NodeIterator(doc.nodeAtPath({1, 0})).toList()), "b,c,d,e");
    EXPECT_EQ(texts(NodeIterator(doc.nodeAtPath({0}), doc.nodeAtPath({1, 1})).toList()), "a,q,b,c");
    EXPECT_EQ(texts(NodeIterator(doc.nodeAtPath({1, 1, 0}), doc.nodeAtPath({1, 1, 0})).toList()),
              "d");
}

TEST(NodeEqualityTest, ComparesTypesAndChildIdentity)
{
    auto child = paragraph("x");
    auto a = Node::create("quote", Attributes{{"z", 1}}, {child});
    const NodeList same{a};
    EXPECT_TRUE(NodeEquality::equals({a}, same));
    EXPECT_TRUE(NodeEquality::equals({Node::create("quote")},
                                     {Node::create("quote", Attributes{{"z", 2}})}));
    EXPECT_FALSE(NodeEquality::equals({Node::create("quote")}, {Node::create("heading")}));
    // A copy has other child objects.
    EXPECT_FALSE(NodeEquality::equals({a}, {a->copyWith()}));
    EXPECT_FALSE(NodeEquality::equals({a}, {a, a}));
}
