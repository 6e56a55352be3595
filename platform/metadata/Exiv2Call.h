#pragma once
// The one place the metadata road calls exiv2 through. exiv2 throws its own
// errors and the standard library's (std::out_of_range on a count of 0,
// std::bad_alloc on a count the file made up) from almost any call, reading
// or writing: whatever it throws ends the one piece of work handed in here,
// and the caller learns why, so a block that exiv2 cannot handle costs that
// block alone.

#include <exception>
#include <string>
#include <utility>

namespace vx {

class Exiv2Call {
public:
    // Runs `work`; false, with `why` saying what was thrown, when it threw.
    template <class Work>
    static bool run(Work&& work, std::string* why = nullptr) noexcept {
        try {
            std::forward<Work>(work)();
            return true;
        } catch (const std::exception& e) {
            if (why) *why = describe(e.what());
        } catch (...) {
            if (why) *why = "an unknown error";
        }
        return false;
    }

private:
    // exiv2's messages as one line, never empty.
    static std::string describe(const char* what) noexcept;
};

}  // namespace vx
