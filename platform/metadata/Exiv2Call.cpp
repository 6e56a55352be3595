/*
 * Flattens an exception's message into one line, with a stock phrase when nothing is left and an
 * empty string when building it throws.
 */
#include "platform/metadata/Exiv2Call.h"

namespace vx {

std::string Exiv2Call::describe(const char* what) noexcept {
    try {
        std::string line = what ? what : "";
        for (char& c : line)
            if (c == '\n' || c == '\r') c = ' ';
        while (!line.empty() && line.back() == ' ') line.pop_back();
        return line.empty() ? "the metadata library gives no reason" : line;
    } catch (...) {
        return {};
    }
}

}  // namespace vx
