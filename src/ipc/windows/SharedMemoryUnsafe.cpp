#include "ipc/SharedMemoryUnsafe.h"

#include <windows.h>

#include <exception>
#include <utility>

#include "errors/HandleClosers.h"
#include "Platform.h"
#include "SystemFailure.h"
#include "errors/MrxError.h"
#include "ipc/Error.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace ipc {

SharedMemoryUnsafe SharedMemoryUnsafe::create(const char* name) {
    IPC_ASSERT(name != nullptr);
    // INVALID_HANDLE_VALUE backs the mapping with the paging file instead of a disk file, so its
    // contents last only while some handle or view still refers to it.
    HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(kSize), name);
    if (!mapping) {
        logSystemFailure("CreateFileMappingA");
        IPC_THROW(PlatformError);
    }
    return SharedMemoryUnsafe(mapping, name);
}

SharedMemoryUnsafe SharedMemoryUnsafe::open(const char* name) {
    IPC_ASSERT(name != nullptr);
    // Requests both read and write access because Snapshot maps the view with FILE_MAP_ALL_ACCESS.
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name);
    if (!mapping) {
        logSystemFailure("OpenFileMappingA");
        IPC_THROW(PlatformError);
    }
    return SharedMemoryUnsafe(mapping, name);
}

// Ownership of the handle moves here and the source is left with null, so the mapping is not
// closed twice. A Snapshot of the moved-from object fails its assertion.
SharedMemoryUnsafe::SharedMemoryUnsafe(SharedMemoryUnsafe&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      size_(other.size_),
      name_(std::move(other.name_)),
      removesName_(other.removesName_) {}

SharedMemoryUnsafe& SharedMemoryUnsafe::operator=(SharedMemoryUnsafe&& other) noexcept {
    // Without this check, self-assignment would close the handle and then keep using it.
    if (this != &other) {
        closeHANDLE(mapping_);
        mapping_ = std::exchange(other.mapping_, nullptr);
        size_ = other.size_;
        name_ = std::move(other.name_);
    }
    return *this;
}

SharedMemoryUnsafe::~SharedMemoryUnsafe() { closeHANDLE(mapping_); }

SharedMemoryUnsafe::Snapshot::Snapshot(SharedMemoryUnsafe& memory) : size_(memory.size_) {
    IPC_ASSERT(memory.mapping_ != nullptr);
    view_ = static_cast<unsigned char*>(MapViewOfFile(memory.mapping_, FILE_MAP_ALL_ACCESS, 0, 0, size_));
    if (!view_) {
        logSystemFailure("MapViewOfFile");
        IPC_THROW(PlatformError);
    }
    // The cursor starts at the first byte of the view; view_ itself stays at the base because
    // unmapping and flushing need that address.
    cursor_ = view_;
}

SharedMemoryUnsafe::Snapshot::~Snapshot() {
    runLogged(MRX_SITE, [&] {
        if (!UnmapViewOfFile(view_)) {
            logSystemFailure("UnmapViewOfFile");
        }
    });
}

void SharedMemoryUnsafe::Snapshot::flush() {
    if (!FlushViewOfFile(view_, size_)) {
        logSystemFailure("FlushViewOfFile");
        IPC_THROW(PlatformError);
    }
}

}  // namespace ipc
