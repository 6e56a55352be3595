// The request for huge-page backed buffers the launcher hands to the program
// it becomes: added to whatever tunables the user set, never over their own.

#include "platform/HugePageMalloc.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Puts GLIBC_TUNABLES back when the scope ends, even after a failed assertion, so later tests in
// the process see the value they started with. An empty optional means the variable was unset,
// which the destructor keeps apart from set but empty.
struct SavedTunables {
    SavedTunables() {
        // Copied into a string, because a later setenv may invalidate the pointer getenv returned.
        if (const char* v = std::getenv("GLIBC_TUNABLES")) value = v;
    }
    ~SavedTunables() {
        if (value) ::setenv("GLIBC_TUNABLES", value->c_str(), 1);
        else ::unsetenv("GLIBC_TUNABLES");
    }
    std::optional<std::string> value;
};

}  // namespace

TEST(HugePageMalloc, IsAddedToTheUsersTunablesButNeverOverTheirOwnChoice) {
    struct Case {
        std::optional<std::string> before;
        bool added;
        std::string after;
    };
    const Case cases[] = {
        {std::nullopt, true, "glibc.malloc.hugetlb=1"},
        {"", true, "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.check=3", true, "glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlb=0", false, "glibc.malloc.hugetlb=0"},
        {"glibc.malloc.check=3:glibc.malloc.hugetlb=2", false, "glibc.malloc.check=3:glibc.malloc.hugetlb=2"},
    };
    // Must exist before the loop's first change to the environment.
    SavedTunables saved;
    for (const Case& c : cases) {
        if (c.before) ::setenv("GLIBC_TUNABLES", c.before->c_str(), 1);
        else ::unsetenv("GLIBC_TUNABLES");
        EXPECT_EQ(vx::requestHugePageMalloc(), c.added) << c.before.value_or("(unset)");
        const char* now = std::getenv("GLIBC_TUNABLES");
        EXPECT_EQ(now ? std::string(now) : std::string("(unset)"), c.after) << c.before.value_or("(unset)");
    }
}
