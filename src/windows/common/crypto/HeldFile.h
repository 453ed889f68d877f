#pragma once

#include <string>

// A file kept open for reading with write and delete sharing denied, so that from the moment it is
// checked until it is used nobody (no other process, no other open of ours) can change, replace,
// rename or delete it. Others may still open it for reading, which is what the trust provider and
// the Windows Installer do. Move-only; the handle closes when the object is destroyed or released.
//
// A file being written is held by its writer's handle instead (see adopt): nobody else may write,
// rename or delete it, but nobody who denies write sharing (the Windows Installer, the loader) may
// open it either, so such a hold is for files only this process reads.
//
// The installation keeps the package's HeldFile from its download through its digest check and
// un-compression, and the un-compressed file's from the signature check until the Windows Installer
// has finished with it.
class HeldFile {
  public:
    HeldFile() = default;
    // Opens `path` (ANSI code page) for reading. Throws MrxError<SysError> "CreateFile(<path>) failed"
    // when it is missing or already open for writing or deletion elsewhere.
    static HeldFile open(const std::string& path);
    // Takes over `handle`, a HANDLE this process opened for `path` without write or delete sharing.
    // `digest` is the SHA-256 text of the file's bytes when they were hashed as they were written
    // through this handle, "" when unknown.
    static HeldFile adopt(std::string path, void* handle, std::string digest = std::string());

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
    // The SHA-256 text of the bytes held, when it was taken while they were written; "" when unknown.
    // Valid only as long as the file has been held since (nothing else can have written to it).
    const std::string& digest() const noexcept { return digest_; }
    void setDigest(std::string digest) { digest_ = std::move(digest); }

    // Marks the file `path` just created through `handle` (a HANDLE with delete access) to be deleted
    // when its last handle closes, unless renameTo puts it in its place first: a process that ends half
    // way, killed or not, leaves no temporary file behind. A refusal is logged as a WARNING.
    static void deleteUnlessRenamed(void* handle, const std::string& path) noexcept;

    // Renames the file through the handle to `newPath`, replacing a file there, so that no one can
    // put another file in its place meanwhile; a file marked by deleteUnlessRenamed then stays. The
    // handle must carry delete access (a writer's hold). Throws MrxError<SysError>; the file then keeps
    // its old name.
    void renameTo(const std::string& newPath);
    // Deletes the file through the handle and closes it; nothing else may then open it. Falls back
    // to deleting by path after closing when the handle carries no delete access. Never throws.
    void deleteAndRelease() noexcept;

    // Closes the handle and forgets the digest; the path stays known. The file may be changed again
    // from here on.
    void release() noexcept;

  private:
    HeldFile(std::string path, void* handle, std::string digest = std::string())
        : path_(std::move(path)), handle_(handle), digest_(std::move(digest)) {}

    std::string path_;
    void* handle_ = nullptr;
    std::string digest_;
};
