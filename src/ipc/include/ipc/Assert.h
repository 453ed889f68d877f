#pragma once

#include "errors/SourceLocation.h"

namespace ipc {
namespace detail {
// Stops the process after writing the broken condition to the log and to standard error.
[[noreturn]] void assertionFailed(const char* condition, const SourceLocation& location);
}  // namespace detail
}  // namespace ipc

// Checks a usage invariant of the calling code; a broken one is a programming error and stops the
// process. `text` names the condition in the record when the code's own expression reads differently.
#define IPC_ASSERT_TEXT(condition, text) \
    ((condition) ? static_cast<void>(0) : ::ipc::detail::assertionFailed(text, MRX_HERE))
