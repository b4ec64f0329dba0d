/*
 * Prepares the text of notifications: one function escapes plain text for a body that is read as
 * markup, the other chooses the lines that describe a caller.
 */
#include "talvera/notifier.hpp"

namespace talvera {

std::string notificationBodyMarkup(std::string_view plainText) {
    std::string markup;
    markup.reserve(plainText.size());
    for (char c : plainText) {
        switch (c) {
            case '&':
                markup += "&amp;";
                break;
            case '<':
                markup += "&lt;";
                break;
            case '>':
                markup += "&gt;";
                break;
            default:
                markup += c;
        }
    }
    return markup;
}

std::string callerText(const Caller& caller) {
    // A name equal to the number would only repeat the line, so the number stands alone; with both
    // empty the result is empty.
    if (caller.name.empty() || caller.name == caller.number) return caller.number;
    if (caller.number.empty()) return caller.name;
    return caller.name + "\n" + caller.number;
}

}  // namespace talvera
