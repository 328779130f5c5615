#include "features/notes/presentation/widgets/editor/shortcuts/windows_clipboard.h"

#include "infra/pure/scrivlet_clipboard.h"

#include <qcoro/qcorofuture.h>

namespace varnel {

QCoro::Task<std::optional<QString>> getWindowsClipboardHtml()
{
    auto html = co_await scrivlet::ScrivletClipboard::getHtml();
    co_return html;
}

QCoro::Task<std::optional<QByteArray>> getWindowsClipboardImage()
{
    auto image = co_await scrivlet::ScrivletClipboard::getImage();
    co_return image;
}

} // namespace varnel
