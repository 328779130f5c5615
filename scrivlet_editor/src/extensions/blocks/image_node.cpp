#include "extensions/blocks/image_node.h"

namespace scrivlet {

NodePtr imageNode(const QString& url)
{
    return Node::create(QString::fromStdString(ImageBlockKeys::type),
                        Attributes{{ImageBlockKeys::url, url.toStdString()},
                                   {ImageBlockKeys::align, "center"},
                                   {ImageBlockKeys::width, nullptr},
                                   {ImageBlockKeys::height, nullptr}});
}

} // namespace scrivlet
