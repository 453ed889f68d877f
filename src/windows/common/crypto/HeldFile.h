#pragma once

#include <string>

// A file kept open for reading with write and delete sharing denied, so that from the moment it is
// checked until it is used nobody (no other process, no other open of ours) can change, replace,
// rename or delete it. Others may still open it for reading, which is what the trust provider and
// the Windows Installer do. Move-only; the handle closes when the object is destroyed or released.
//
// The installation keeps the package's HeldFile from its digest check through un-compression and
// the signature check until the Windows Installer has finished with it.
class HeldFile {
  public:
    HeldFile() = default;
    // Opens `path` (ANSI code page) for reading. Throws MrxError<SysError> "CreateFile(<path>) failed"
    // when it is missing or already open for writing or deletion elsewhere.
    static HeldFile open(const std::string& path);

    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&& other) noexcept;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile();

    bool isHeld() const noexcept { return handle_ != nullptr; }
    const std::string& path() const noexcept { return path_; }
    // The open handle (a HANDLE), positioned anywhere: readers seek first.
    void* handle() const noexcept { return handle_; }
    // The size in bytes. Throws MrxError<SysError>.
    unsigned long long size() const;

    // Closes the handle; the path stays known. The file may be changed again from here on.
    void release() noexcept;

  private:
    HeldFile(std::string path, void* handle) : path_(std::move(path)), handle_(handle) {}

    std::string path_;
    void* handle_ = nullptr;
};
