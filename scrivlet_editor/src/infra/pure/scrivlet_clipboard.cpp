#include "infra/pure/scrivlet_clipboard.h"

#include <QPromise>

namespace scrivlet {

namespace {
ScrivletClipboard::Backend*& backendSlot()
{
    static ScrivletClipboard::Backend* backend = nullptr;
    return backend;
}
} // namespace

QFuture<ScrivletClipboardData> ScrivletClipboard::getData()
{
    QPromise<ScrivletClipboardData> promise;
    promise.start();
    ScrivletClipboardData data;
    if (Backend* backend = backendSlot())
        data.text = backend->readText();
    promise.addResult(data);
    promise.finish();
    return promise.future();
}

QFuture<void> ScrivletClipboard::setData(const std::optional<QString>& text)
{
    if (text) {
        if (Backend* backend = backendSlot())
            backend->writeText(*text);
    }
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

void ScrivletClipboard::setBackend(Backend* backend)
{
    backendSlot() = backend;
}

} // namespace scrivlet
