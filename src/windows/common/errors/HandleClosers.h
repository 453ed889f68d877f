#pragma once

// Closers for the self-closing handle wrappers: a failed close is logged, never thrown.
// closeHANDLE ignores null and INVALID_HANDLE_VALUE; the other two ignore null.
void closeHANDLE(void* handle) noexcept;
void closeInternetHandle(void* handle) noexcept;
void closeRegHandle(void* key) noexcept;
