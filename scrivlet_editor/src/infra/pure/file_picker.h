#pragma once

#include <QFuture>
#include <QStringList>

namespace scrivlet {

// The picked files of a dialog; empty when it was cancelled.
struct FilePickerResult {
    QStringList paths;
};

// The editor's open-file dialog for one image file. The desktop half installs the real one;
// without it every pick reads as cancelled.
class FilePicker
{
public:
    virtual ~FilePicker() = default;
    [[nodiscard]] virtual QFuture<FilePickerResult> pickFiles() = 0;

    // Never null.
    static FilePicker& current();
    static void setCurrent(FilePicker* picker);
};

} // namespace scrivlet
