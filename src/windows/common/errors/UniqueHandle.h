#pragma once

// One owner for every kind of Windows handle: the handle type and its closer are the template's
// parameters, so each kind of handle is closed by the one function that logs a failed close
// (HandleClosers.h) and no file writes an owner class or a close path of its own.

#include <windows.h>
#include <wininet.h>

#include <utility>

#include "HandleClosers.h"

template <typename Handle, void (*Close)(void*) noexcept>
class UniqueHandle {
  public:
    UniqueHandle() noexcept = default;
    // Takes ownership; null and INVALID_HANDLE_VALUE hold nothing.
    explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Handle get() const noexcept { return handle_; }
    bool valid() const noexcept {
        return handle_ != Handle() && reinterpret_cast<void*>(handle_) != INVALID_HANDLE_VALUE;
    }
    explicit operator bool() const noexcept { return valid(); }

    // The address to receive a handle from an API that returns it through a pointer; the one held
    // before is closed first.
    Handle* receive() noexcept {
        reset();
        return &handle_;
    }
    // Closes what is held (a failed close is logged) and holds `handle` instead.
    void reset(Handle handle = Handle()) noexcept {
        const Handle old = std::exchange(handle_, handle);
        if (old != Handle() && reinterpret_cast<void*>(old) != INVALID_HANDLE_VALUE)
            Close(reinterpret_cast<void*>(old));
    }
    Handle release() noexcept { return std::exchange(handle_, Handle()); }

  private:
    Handle handle_ = Handle();
};

using OwnedHandle = UniqueHandle<HANDLE, closeHANDLE>;
using OwnedRegKey = UniqueHandle<HKEY, closeRegHandle>;
using OwnedInternetHandle = UniqueHandle<HINTERNET, closeInternetHandle>;
using OwnedModule = UniqueHandle<HMODULE, closeModule>;
