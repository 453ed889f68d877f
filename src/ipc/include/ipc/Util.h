#pragma once

#include <cstdint>

#include "ipc/Conditional.h"

namespace ipc {

// Waits for a Windows handle; kInfinite waits without limit. Returns the wait result when the object
// was signalled or abandoned; throws MrxError<ipc::TimeoutExpiredError> when the time runs out and
// MrxError<ipc::PlatformError> when the wait fails.
std::uint32_t waitForSingleObject(void* handle, std::uint32_t milliseconds);

}  // namespace ipc
