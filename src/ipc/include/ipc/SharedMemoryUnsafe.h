#pragma once

#include <cstddef>
#include <string>

namespace ipc {

// A named, page-file-backed mapping of exactly 8 bytes shared between processes. Nothing guards its
// contents; their layout belongs to the user.
class SharedMemoryUnsafe {
  public:
    static constexpr std::size_t kSize = 8;
    class Snapshot;

    // Creates the mapping, or opens it when one of that name exists. `name` must not be null.
    // Throws MrxError<ipc::PlatformError>.
    static SharedMemoryUnsafe create(const char* name);
    // Opens an existing mapping for reading and writing. Throws MrxError<ipc::PlatformError>.
    static SharedMemoryUnsafe open(const char* name);

    SharedMemoryUnsafe(SharedMemoryUnsafe&& other) noexcept;
    SharedMemoryUnsafe& operator=(SharedMemoryUnsafe&& other) noexcept;
    ~SharedMemoryUnsafe();
    SharedMemoryUnsafe(const SharedMemoryUnsafe&) = delete;
    SharedMemoryUnsafe& operator=(const SharedMemoryUnsafe&) = delete;

    const std::string& name() const noexcept { return name_; }
    std::size_t size() const noexcept { return size_; }

  private:
    SharedMemoryUnsafe(void* mapping, std::string name) : mapping_(mapping), name_(std::move(name)) {}

    void* mapping_;
    std::size_t size_ = kSize;
    std::string name_;
    bool removesName_ = false;  // host build: this object created the name and removes it
};

// A read-write view of the whole mapping for the lifetime of the object.
class SharedMemoryUnsafe::Snapshot {
  public:
    // Throws MrxError<ipc::PlatformError> when the view cannot be mapped.
    explicit Snapshot(SharedMemoryUnsafe& memory);
    // Unmaps; a failure is logged, never thrown.
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    unsigned char* data() const noexcept { return view_; }
    std::size_t size() const noexcept { return size_; }
    // A position for sequential reading or writing; starts at data().
    unsigned char*& cursor() noexcept { return cursor_; }
    // Writes the view back. Throws MrxError<ipc::PlatformError>.
    void flush();

  private:
    unsigned char* view_;
    unsigned char* cursor_;
    std::size_t size_;
};

}  // namespace ipc
