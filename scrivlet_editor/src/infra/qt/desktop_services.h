#pragma once

namespace scrivlet {

// Installs the Qt implementations of the editor's desktop interfaces: the clipboard (QClipboard:
// plain text written; text, HTML and pictures read), opening addresses (QDesktopServices) and the
// image file dialog (QFileDialog). Call once after the QApplication exists.
void installDesktopServices();

} // namespace scrivlet
