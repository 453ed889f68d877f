#pragma once

#include <stdexcept>

namespace msi {

// A failed Windows Installer request; thrown as MrxError<msi::Error>.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace msi
