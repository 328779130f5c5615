/*
 * Passes clipboard reads and writes to the installed backend and returns futures that are already
 * finished. The backend runs synchronously inside each call.
 */
#include "infra/pure/scrivlet_clipboard.h"

#include <QPromise>

namespace scrivlet {

namespace {
ScrivletClipboard::Backend*& backendSlot()
{
    static ScrivletClipboard::Backend* backend = nullptr;
    return backend;
}

template <typename T> QFuture<T> finished(T value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}
} // namespace

QFuture<ScrivletClipboardData> ScrivletClipboard::getData()
{
    ScrivletClipboardData data;
    if (Backend* backend = backendSlot())
        data.text = backend->readText();
    return finished(std::move(data));
}

QFuture<void> ScrivletClipboard::setData(const std::optional<QString>& text)
{
    // None leaves the clipboard as it was, while an empty string is still written.
    if (text) {
        if (Backend* backend = backendSlot())
            backend->writeText(*text);
    }
    // `finished` adds a result, which a void promise cannot hold, so the steps are spelled out
    // here.
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

QFuture<std::optional<QString>> ScrivletClipboard::getHtml()
{
    Backend* backend = backendSlot();
    return finished(backend ? backend->readHtml() : std::nullopt);
}

QFuture<std::optional<QByteArray>> ScrivletClipboard::getImage()
{
    Backend* backend = backendSlot();
    return finished(backend ? backend->readImage() : std::nullopt);
}

void ScrivletClipboard::setBackend(Backend* backend)
{
    // The backend is not owned; reset it to null before destroying it.
    backendSlot() = backend;
}

} // namespace scrivlet
