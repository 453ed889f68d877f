#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// A failed Windows call: "CreateDirectory(C:\Temp\x) failed. System error [5](system error 5 (Access is
// denied))". Thrown as MrxError<SysError>.
class SysError : public std::runtime_error {
  public:
    // `name` is a short label, "System error" at every site; null reads as "Some error". `module` is
    // any address inside a module whose message table is searched before the system's.
    SysError(const std::string& context, std::uint32_t errorCode, const char* name = "System error",
             const void* module = nullptr);

    std::uint32_t errorCode() const noexcept { return errorCode_; }

  private:
    std::uint32_t errorCode_;
};

// The system's text for an error code, control characters blanked and trailing blanks and dots
// removed; "No description available" when there is none. `module` is a module handle or null.
std::string systemErrorText(std::uint32_t code, void* module = nullptr);

// "system error <code> (<text>)".
std::string describeSystemError(std::uint32_t code, void* module = nullptr);

// An ERROR record "<what> failed with system error <code> (<text>)", the log's pattern for a failed
// Windows call that is reported rather than thrown. Needs log/Logger.h.
#define LOG_SYSTEM_FAILURE(what, code) LOG_ERROR((what) << " failed with " << describeSystemError(code))
