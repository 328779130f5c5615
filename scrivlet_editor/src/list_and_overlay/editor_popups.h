#pragma once

namespace scrivlet {

// Fills the editor's popup hooks (the slash menu factory) with this library's views. Idempotent.
void installEditorPopups();

} // namespace scrivlet
