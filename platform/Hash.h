#pragma once
// Hashes that are stored or compared across runs: they never depend on the
// process, the build or the interface language.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace vx {

// FNV-1a, 64 bits, over the UTF-8 bytes.
std::uint64_t stableHash(std::string_view text);

// MD5 of the whole buffer as 32 lower-case hexadecimal digits; an error when
// the crypto library cannot digest or there are no bytes behind a length.
Result<std::string> md5Hex(const void* bytes, std::size_t length);
Result<std::string> md5Hex(std::string_view text);

}  // namespace vx
