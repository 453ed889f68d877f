#pragma once

// Closers for the self-closing handle wrappers: a failed close is logged, never thrown.
// closeHANDLE ignores null and INVALID_HANDLE_VALUE; the others ignore null.
void closeHANDLE(void* handle) noexcept;
void closeInternetHandle(void* handle) noexcept;
void closeRegHandle(void* key) noexcept;
// Frees a module loaded by LoadLibrary; ignores null.
void closeModule(void* module) noexcept;
