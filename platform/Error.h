#pragma once
// A failure as the user and the log see it: a domain, a code and a localized
// description. Fallible operations return Result<T>; exceptions are kept for
// programming errors.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vx {

class Error {
public:
    Error() = default;
    Error(std::string domain, std::int64_t code, std::string localizedDescription)
        : domain_(std::move(domain)), code_(code), description_(std::move(localizedDescription)) {}

    const std::string& domain() const { return domain_; }
    std::int64_t code() const { return code_; }
    const std::string& localizedDescription() const { return description_; }

    // Domain, code and description on one line, for the log.
    std::string toString() const;

private:
    std::string domain_;
    std::int64_t code_ = 0;
    std::string description_;
};

// Domains and codes the platform layer reports.
inline constexpr const char* kVXErrorDomain = "VXErrorDomain";
enum ErrorCode : std::int64_t {
    kErrorNone = 0,
    kErrorFileNotFound = 1,
    kErrorReadFailed = 2,
    kErrorWriteFailed = 3,
    kErrorCorruptData = 4,
    kErrorUnsupported = 5,
    kErrorTooLarge = 6,
    kErrorCancelled = 7,
    kErrorFileExists = 8,
};

// The value of a successful operation, or the error of a failed one.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace vx
