#pragma once

#include <cstdint>
#include <string>

// Files and paths as narrow strings in the ANSI code page, handed to the "A" functions. Both "\" and
// "/" separate path components. Failures throw MrxError<SysError> unless a function says otherwise.
// Nothing here keeps state; every function may be called from any thread.
namespace FileUtils {

// Receives the entries of one directory from iterateDirectory; the returned flags are not used.
class DirectoryCallback {
  public:
    virtual ~DirectoryCallback() = default;
    virtual bool onFile(const std::string& path);
    virtual bool onDirectory(const std::string& path);
};

// Deletes every file it is shown and leaves subdirectories alone. With throwOnFailure false a failed
// deletion only sets failed().
class DeleteFilesCallback : public DirectoryCallback {
  public:
    explicit DeleteFilesCallback(bool throwOnFailure) : throwOnFailure_(throwOnFailure) {}
    bool onFile(const std::string& path) override;
    bool failed() const noexcept { return failed_; }

  protected:
    void markFailed() noexcept { failed_ = true; }
    bool throwOnFailure_;

  private:
    bool failed_ = false;
};

// As DeleteFilesCallback, and deletes every subdirectory with its whole content (deleteTree). In
// quiet mode a failure anywhere below is logged, marks failed() and the walk goes on.
class DeleteAllCallback : public DeleteFilesCallback {
  public:
    explicit DeleteAllCallback(bool throwOnFailure) : DeleteFilesCallback(throwOnFailure) {}
    bool onDirectory(const std::string& path) override;
};

// The four 16-bit numbers of a file's version resource.
struct FileVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t build = 0;
    std::uint16_t revision = 0;
};

// Path text only; these never touch the disk.
// The text after the last separator, or the whole path.
std::string fileName(const std::string& path);
// The text up to and including the last separator, or ".\" when there is none.
std::string dirName(const std::string& path);
// The path without its trailing "\" and "/" characters.
std::string stripTrailingSeparators(const std::string& path);
// b when a is empty, a when b is empty, else a without trailing separators + "\" + b without one
// leading separator.
std::string join(const std::string& a, const std::string& b);

// Whether GetFileAttributesA answers for the path.
bool exists(const std::string& path);
// Whether the path exists and is a directory.
bool isDirectory(const std::string& path);

// Creates every missing directory along the path; existing ones (drive roots included) are passed.
// Throws SysError "CreateDirectory(<prefix>) failed" for the first prefix that cannot be made.
void createDirectory(const std::string& path);

// Creates a new empty file <directory>\<prefix><number><suffix>, the number a random 64-bit one in
// decimal from the system's random source, and returns its path. Throws
// "Illegal characters in prefix=..." / "...suffix=..." or, after 100 taken names (or without random
// numbers), "cannot create temp file" (all MrxError<std::runtime_error>).
std::string createTempFile(const std::string& directory, const std::string& prefix,
                           const std::string& suffix);

// Deletes a file; a missing file or path counts as deleted. With throwOnFailure false, a failure
// returns false instead of throwing SysError "DeleteFile(<path>) failed".
bool deleteFile(const std::string& path, bool throwOnFailure = true);

// Removes an empty directory; a missing one counts as removed. With throwOnFailure false, a failure
// returns false instead of throwing SysError "RemoveDirectory(<path>) failed".
bool deleteDirectory(const std::string& path, bool throwOnFailure = true);

// Deletes the file or directory with everything below it, and never through a link: a reparse point
// anywhere in the tree (a junction, a symbolic link) is removed itself and what it points at is left
// alone. Every entry is opened with FILE_FLAG_OPEN_REPARSE_POINT, judged by what its handle says and
// deleted through that handle; an entry whose handle resolves to a path other than its own (a
// platform that follows the link on open) is refused, as is every folder above it. A missing path
// counts as deleted. With throwOnFailure false each failure is logged, the walk goes on and the result
// is false when anything stayed; otherwise the first failure throws (SysError for the system calls,
// MrxError<std::runtime_error> for a refused link).
bool deleteTree(const std::string& path, bool throwOnFailure = true);

// Deletes one file, never through a link, for a name another user or process may have planted: the
// file is opened by its own name (FILE_FLAG_OPEN_REPARSE_POINT) and deleted through that handle, a
// link is removed itself, and a read-only file has that attribute cleared first. The result is the
// Windows error: 0 when deleted or missing, ERROR_SHARING_VIOLATION while another process holds the
// file without delete sharing, ERROR_CANT_RESOLVE_FILENAME (with a WARNING record) when the handle
// resolves to another path than the file's own (a platform that followed a link on open), so that
// nothing was deleted. Never throws for the file system.
std::uint32_t deleteOwnFile(const std::string& path);

// Moves source to target, replacing it and copying across volumes; creates the target's directory
// first. Throws SysError "MoveFileEx(<source>, <target>, <flags>) failed".
void moveFile(const std::string& target, const std::string& source);

// Deletes the file, or when that fails, schedules its deletion at the next restart. Never throws
// for the deletion itself; a failed scheduling is logged.
void deletePersistentFile(const std::string& path);

// Shows every entry of the directory except "." and ".." to the callback, with full paths. A
// directory that matches nothing gives no calls. Throws SysError for FindFirstFile/FindNextFile.
void iterateDirectory(const std::string& directory, DirectoryCallback& callback);

// The file version from the file's version resource. Throws SysError when the resource cannot be
// read, MrxError<std::runtime_error> when its fixed part is too short.
FileVersion getFileVersion(const std::string& path);

}  // namespace FileUtils
