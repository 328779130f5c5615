#pragma once

#include "service/block_component_renderer.h"

#include <QByteArray>

namespace varnel {

/// The application's own blocks in the gallery's editors, one registration per block kind: each
/// puts its builder in the place of the library's builder of that type, or beside the others.

/// "image": vault pictures come from the gallery's sample vault ("varnel://image/sample" is
/// `gallerySamplePicture`, "varnel://image/pending" never arrives, any other id fails).
void registerImageBlock(scrivlet::BlockComponentBuilderMap& builders);
/// "code", at the text scale 1.
void registerCodeBlock(scrivlet::BlockComponentBuilderMap& builders);

/// A landscape of sky, sun and hills, 480 by 270, as PNG bytes.
QByteArray gallerySamplePicture();

} // namespace varnel
