#include "features/sync/data/sync_item_opening.h"

namespace varnel {

bool isUnopenableBlob(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DecryptionException&) {
        return true; // another key, another id, altered bytes
    } catch (const ArgumentError&) {
        return true; // "Ciphertext too short": not even a nonce
    } catch (const FormatException&) {
        return true; // not UTF-8, not JSON
    } catch (const TypeError&) {
        return true; // JSON, but not an item's object
    } catch (...) {
        return false;
    }
}

} // namespace varnel
