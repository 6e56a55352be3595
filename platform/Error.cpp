/*
 * Joins an error's parts into one line, as in "VXErrorDomain 4: the file is damaged".
 */
#include "platform/Error.h"

namespace vx {

std::string Error::toString() const {
    return domain_ + " " + std::to_string(code_) + ": " + description_;
}

}  // namespace vx
