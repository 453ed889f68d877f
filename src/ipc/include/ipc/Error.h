#pragma once

#include <stdexcept>
#include <string>

namespace ipc {

// Base of every failure of the ipc layer; always thrown as MrxError<...> so the text names the operation.
class Error : public std::runtime_error {
  public:
    Error() : std::runtime_error("ipc error") {}
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A system call of the layer failed.
class PlatformError : public Error {
  public:
    using Error::Error;
};

// A wait ran out of time before its object was signalled.
class TimeoutExpiredError : public Error {
  public:
    using Error::Error;
};

}  // namespace ipc
