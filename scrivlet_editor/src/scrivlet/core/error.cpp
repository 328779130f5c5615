/*
 * Renders what() through the subclass's toString(), keeping the text in a member so the returned
 * pointer outlives the call.
 */
#include "scrivlet/core/error.h"

namespace scrivlet {

Error::Error(QString message) : m_message(std::move(message)) {}

const char* Error::what() const noexcept
{
    try {
        m_what = toString().toStdString();
    } catch (...) {
        return "error";
    }
    return m_what.c_str();
}

} // namespace scrivlet
