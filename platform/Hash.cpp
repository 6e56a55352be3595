#include "platform/Hash.h"

#include <openssl/evp.h>

namespace vx {

std::uint64_t stableHash(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

Result<std::string> md5Hex(const void* bytes, std::size_t length) {
    if (!bytes && length > 0)
        return Error(kVXErrorDomain, kErrorReadFailed, "There are no bytes to digest.");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    static const unsigned char empty = 0;
    // EVP_Digest takes a size_t length, so data above 4 GiB is hashed whole.
    // A crypto library without MD5 (a FIPS-only provider) answers an error.
    if (!EVP_Digest(bytes ? bytes : &empty, length, digest, &digestLength, EVP_md5(), nullptr))
        return Error(kVXErrorDomain, kErrorUnsupported, "The MD5 digest is not available.");
    static const char hex[] = "0123456789abcdef";
    std::string out(std::size_t(digestLength) * 2, '0');
    for (unsigned i = 0; i < digestLength; ++i) {
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 15];
    }
    return out;
}

Result<std::string> md5Hex(std::string_view text) { return md5Hex(text.data(), text.size()); }

}  // namespace vx
