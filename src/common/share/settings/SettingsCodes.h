#pragma once

#include <cstdint>
#include <stdexcept>

// Numeric results of the settings library. They are the only failures that leave settings_api; the
// install options reuse the same numbering for their own checks (305, 308, 309, 3090).
namespace settings {

enum Code : std::int32_t {
    kSuccess = 0,
    kInternalError = 200,
    kNullArgument = 300,
    kKeyWithoutValue = 301,
    kBadValue = 302,
    kKeyNotFound = 303,
    kCannotOpen = 304,
    kInvalidPermissions = 305,
    kShortWrite = 306,
    kReadError = 307,
    kRenameError = 308,
    kRemoveError = 309,
    kPathTooLong = 310,
    kInvalidPath = 311,
    kPathNotPlainText = 312,
    kMalformedLine = 313,
    kNotPlainText = 314,
    kFileTooLong = 315,
    kSwitchErrors = 3090,
};

// The library's own failure: a code and no message text.
class Exception : public std::runtime_error {
  public:
    explicit Exception(std::int32_t code) : std::runtime_error(std::string()), code_(code) {}
    std::int32_t code() const noexcept { return code_; }

  private:
    std::int32_t code_;
};

template <std::int32_t N>
class ExceptionCode : public Exception {
  public:
    ExceptionCode() : Exception(N) {}
};

}  // namespace settings
