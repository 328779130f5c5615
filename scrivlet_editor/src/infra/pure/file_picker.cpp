/*
 * Holds the process-wide file picker, with a fallback that answers at once with no paths.
 */
#include "infra/pure/file_picker.h"

#include <QPromise>

namespace scrivlet {

namespace {
class NoFilePicker final : public FilePicker
{
public:
    QFuture<FilePickerResult> pickFiles() override
    {
        QPromise<FilePickerResult> promise;
        promise.start();
        promise.addResult(FilePickerResult{});
        promise.finish();
        return promise.future();
    }
};

FilePicker*& pickerSlot()
{
    static FilePicker* picker = nullptr;
    return picker;
}
} // namespace

FilePicker& FilePicker::current()
{
    static NoFilePicker none;
    return pickerSlot() ? *pickerSlot() : none;
}

void FilePicker::setCurrent(FilePicker* picker)
{
    // The picker is not owned, so it must stay alive while installed; null brings back the
    // fallback.
    pickerSlot() = picker;
}

} // namespace scrivlet
