#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// A failed COM call: "<context>: COM error 0x80004005 (Unspecified error)[ - <error object text>]".
// The HRESULT stays readable after the catch. Thrown as MrxError<ComError>.
class ComError : public std::runtime_error {
  public:
    ComError(const std::string& context, std::int32_t hresult);

    std::int32_t hresult() const noexcept { return hresult_; }

  private:
    std::int32_t hresult_;
};

// "COM error 0x%08X (<text>)"; a Win32-facility HRESULT is described by its low 16 bits.
std::string describeComError(std::int32_t hresult);
