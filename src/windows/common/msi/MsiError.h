#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace msi {

// A failed Windows Installer request; thrown as MrxError<msi::Error>. The status is the Windows
// Installer's answer (0 when the failure was not one of its statuses).
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& text, std::uint32_t status = 0)
        : std::runtime_error(text), status_(status) {}

    std::uint32_t status() const noexcept { return status_; }

  private:
    std::uint32_t status_;
};

}  // namespace msi
