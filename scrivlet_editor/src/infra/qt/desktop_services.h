#pragma once

namespace scrivlet {

// Installs the Qt implementations of the editor's desktop interfaces: the plain-text clipboard
// (QClipboard), opening addresses (QDesktopServices), the image file dialog (QFileDialog) and,
// unless the application set its own, the question before several links open at once
// (showOpenLinksConfirmation). Call once after the QApplication exists.
void installDesktopServices();

} // namespace scrivlet
