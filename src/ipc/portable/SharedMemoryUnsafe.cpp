// POSIX shared memory standing in for the page-file-backed mapping in the host build. The object that
// created the block removes its name when it goes (Windows drops it with the last handle).
#include "ipc/SharedMemoryUnsafe.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "Platform.h"
#include "errors/MrxError.h"
#include "ipc/Error.h"
#include "log/Logger.h"

namespace ipc {

namespace {

std::string posixName(const std::string& name) { return "/" + name; }

// Stores the descriptor plus one, so that the valid descriptor 0 becomes 1 and null stays free to
// mean no block.
void* handleOf(int descriptor) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptor) + 1); }

int descriptorOf(void* handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle) - 1); }

// A moved-from object arrives with a null handle and a false flag, so nothing happens. Unlinking
// removes only the name; open descriptors and mappings stay usable.
void closeBlock(void* handle, const std::string& name, bool removeName) {
    if (handle) close(descriptorOf(handle));
    if (removeName) shm_unlink(posixName(name).c_str());
}

}  // namespace

SharedMemoryUnsafe SharedMemoryUnsafe::create(const char* name) {
    IPC_ASSERT(name != nullptr);
    bool created = true;
    // O_EXCL makes the call fail when the name exists, which shows whether this object is the
    // creator and so has to size the block and later remove the name.
    int descriptor = shm_open(posixName(name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (descriptor < 0 && errno == EEXIST) {
        created = false;
        descriptor = shm_open(posixName(name).c_str(), O_RDWR, 0);
    }
    if (descriptor < 0) IPC_THROW(PlatformError);
    // A new block has length 0; its creator grows it to the 8 bytes.
    if (created && ftruncate(descriptor, static_cast<off_t>(kSize)) != 0) {
        close(descriptor);
        // Without this a later create() would find the name and open an empty block.
        shm_unlink(posixName(name).c_str());
        IPC_THROW(PlatformError);
    }
    SharedMemoryUnsafe memory(handleOf(descriptor), name);
    memory.removesName_ = created;
    return memory;
}

SharedMemoryUnsafe SharedMemoryUnsafe::open(const char* name) {
    IPC_ASSERT(name != nullptr);
    const int descriptor = shm_open(posixName(name).c_str(), O_RDWR, 0);
    if (descriptor < 0) IPC_THROW(PlatformError);
    return SharedMemoryUnsafe(handleOf(descriptor), name);
}

// Clearing the source's handle and flag leaves one object to close the descriptor and remove the
// name.
SharedMemoryUnsafe::SharedMemoryUnsafe(SharedMemoryUnsafe&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      size_(other.size_),
      name_(std::move(other.name_)),
      removesName_(std::exchange(other.removesName_, false)) {}

SharedMemoryUnsafe& SharedMemoryUnsafe::operator=(SharedMemoryUnsafe&& other) noexcept {
    if (this != &other) {
        // Needs the old name_ and flag, so it must come before they are overwritten.
        closeBlock(mapping_, name_, removesName_);
        mapping_ = std::exchange(other.mapping_, nullptr);
        size_ = other.size_;
        name_ = std::move(other.name_);
        removesName_ = std::exchange(other.removesName_, false);
    }
    return *this;
}

SharedMemoryUnsafe::~SharedMemoryUnsafe() { closeBlock(mapping_, name_, removesName_); }

SharedMemoryUnsafe::Snapshot::Snapshot(SharedMemoryUnsafe& memory) : size_(memory.size_) {
    IPC_ASSERT(memory.mapping_ != nullptr);
    // The view stays valid after the descriptor is closed, so a Snapshot may outlive the memory
    // object.
    void* view = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, descriptorOf(memory.mapping_), 0);
    // mmap reports failure as MAP_FAILED, not as null.
    if (view == MAP_FAILED) IPC_THROW(PlatformError);
    view_ = static_cast<unsigned char*>(view);
    cursor_ = view_;
}

SharedMemoryUnsafe::Snapshot::~Snapshot() {
    // Uses view_, because the caller may have moved cursor_.
    if (munmap(view_, size_) != 0) LOG_ERROR("munmap failed with errno " << errno);
}

void SharedMemoryUnsafe::Snapshot::flush() {
    if (msync(view_, size_, MS_SYNC) != 0) IPC_THROW(PlatformError);
}

}  // namespace ipc
