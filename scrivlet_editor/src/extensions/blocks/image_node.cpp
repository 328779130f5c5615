/*
 * Builds an image node for a URL, writing width and height as explicit nulls so that both keys
 * exist from the start.
 */
#include "extensions/blocks/image_node.h"
#include "extensions/blocks/block_keys.h"

namespace scrivlet {

NodePtr imageNode(const QString& url)
{
    return Node::create(QString(BlockTypes::image),
                        Attributes{{ImageBlockKeys::url, url.toStdString()},
                                   {ImageBlockKeys::align, "center"},
                                   {ImageBlockKeys::width, nullptr},
                                   {ImageBlockKeys::height, nullptr}});
}

} // namespace scrivlet
