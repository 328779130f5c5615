#pragma once

namespace scrivlet {

class FilePicker;

// Installs the Qt implementations of the editor's desktop interfaces: the clipboard (QClipboard:
// plain text written; text, HTML and pictures read), opening addresses (QDesktopServices), the
// image file dialog (QFileDialog) and, unless the application set its own, the question before
// several links open at once (showOpenLinksConfirmation). Call once after the QApplication exists.
void installDesktopServices();
/// The image file dialog that `installDesktopServices` installs.
FilePicker& desktopFilePicker();

} // namespace scrivlet
