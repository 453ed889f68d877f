#include "FileUtils.h"

#include <windows.h>
// After windows.h, which it needs.
#include <ntsecapi.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "errors/MrxError.h"
#include "errors/SysError.h"
#include "errors/UniqueHandle.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace FileUtils {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::uint32_t lastError() { return static_cast<std::uint32_t>(GetLastError()); }

bool isMissingPathError(std::uint32_t code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

bool hasIllegalNameCharacter(const std::string& text) {
    static const char kIllegal[] = "<>:\"|?*/\\";
    for (char c : text) {
        // The cast keeps characters from 128 up, negative where char is signed, from passing for
        // control characters.
        if (static_cast<unsigned char>(c) < 32 || std::strchr(kIllegal, c) != nullptr) return true;
    }
    return false;
}

void move(DWORD flags, const std::string& target, const std::string& source) {
    const bool onReboot = (flags & MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
    // With MOVEFILE_DELAY_UNTIL_REBOOT a null target asks Windows to delete the source at the next
    // restart, which is how deletePersistentFile uses it.
    if (!MoveFileExA(source.c_str(), target.empty() ? nullptr : target.c_str(), flags)) {
        MRX_THROW_OBJECT(SysError(
            "MoveFileEx(" + source + ", " + target + ", " + std::to_string(flags) + ") failed", lastError()));
    }
    LOG_TRACE((onReboot ? "Move" : "Moved")
              << " [" << source << "] file to [" << target << "]" << (onReboot ? " on reboot" : ""));
}

struct Opened {
    OwnedHandle handle;
    BY_HANDLE_FILE_INFORMATION information{};
    std::string finalPath;
};

std::string finalPathOf(HANDLE handle) {
    std::vector<char> buffer(MAX_PATH + 8);
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleA(
            handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return std::string();
        if (length < buffer.size()) return std::string(buffer.data(), length);
        buffer.resize(length + 1);
    }
}

// The entry itself, not what a link there points at, opened to be deleted (and listed, for a folder)
// and kept from being renamed or deleted by anyone else meanwhile; or, with `toDelete` false, only
// to be looked at. Empty handle when the entry has gone meanwhile.
Opened openEntry(const std::string& path, bool toDelete = true) {
    Opened opened;
    const DWORD access = toDelete
                             ? DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY
                             : FILE_READ_ATTRIBUTES;
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | (toDelete ? 0 : FILE_SHARE_DELETE);
    opened.handle.reset(CreateFileA(path.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!opened.handle) {
        const std::uint32_t code = lastError();
        if (isMissingPathError(code)) return opened;
        MRX_THROW_OBJECT(SysError("CreateFile(" + path + ") failed", code));
    }
    if (!GetFileInformationByHandle(opened.handle.get(), &opened.information))
        MRX_THROW_OBJECT(SysError("GetFileInformationByHandle(" + path + ") failed", lastError()));
    opened.finalPath = finalPathOf(opened.handle.get());
    return opened;
}

bool deleteThrough(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition)) != 0;
}

// The work folders sit where a standard user, or a sandboxed process, may plant a junction or a
// link, while the deletion runs elevated. So every entry is opened by itself, not through a link
// (FILE_FLAG_OPEN_REPARSE_POINT), kept open without delete sharing so that it cannot be swapped while
// it is judged, judged by what its handle says, and deleted through that handle. The handle's final
// path must be the entry's own path: a platform that resolved the link on open (Wine does) handed
// back what the link points at, and nothing is deleted through that.
class TreeDeleter {
  public:
    explicit TreeDeleter(bool throwOnFailure) : throwOnFailure_(throwOnFailure) {}

    bool run(const std::string& path) {
        const DWORD listed = GetFileAttributesA(path.c_str());
        if (listed == INVALID_FILE_ATTRIBUTES && isMissingPathError(lastError())) return true;
        step([&] { entry(path, std::string(), listed); });
        return !failed_;
    }

  private:
    template <typename Step>
    void step(Step&& action) {
        if (throwOnFailure_) {
            action();
        } else if (!runLogged(MRX_SITE, action)) {
            failed_ = true;
        }
    }

    // `expected` is the final path the entry must have, "" for the top of the tree, whose own path is
    // taken as given; `listed` its attributes as its folder listed them.
    void entry(const std::string& path, const std::string& expected, DWORD listed) {
        Opened opened = openEntry(path);
        if (!opened.handle) return;
        const DWORD attributes = opened.information.dwFileAttributes;
        const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        const bool listedLink =
            listed != INVALID_FILE_ATTRIBUTES && (listed & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        const bool ownPath = expected.empty() ? !opened.finalPath.empty()
                                              : lstrcmpiA(opened.finalPath.c_str(), expected.c_str()) == 0;
        if (!ownPath || (listedLink && !link)) {
            MRX_THROW(std::runtime_error, "Not deleting [" << path << "]: it opens as [" << opened.finalPath
                                                           << "], through a link");
        }
        if (directory && !link) {
            contents(opened.handle.get(), path, opened.finalPath);
        }
        if (!deleteThrough(opened.handle.get())) {
            const std::uint32_t code = lastError();
            MRX_THROW_OBJECT(
                SysError((directory ? "RemoveDirectory(" : "DeleteFile(") + path + ") failed", code));
        }
        opened.handle.reset();
        LOG_TRACE("Deleted [" << path << "] " << (link ? "link" : directory ? "directory" : "file"));
    }

    // Lists the folder through its own handle, so that the listing cannot be of another folder.
    void contents(HANDLE folder, const std::string& directory, const std::string& finalPath) {
        std::vector<unsigned char> buffer(64 * 1024);
        FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
        for (;;) {
            if (!GetFileInformationByHandleEx(folder, kind, buffer.data(),
                                              static_cast<DWORD>(buffer.size()))) {
                const std::uint32_t code = lastError();
                if (code == ERROR_NO_MORE_FILES) return;
                MRX_THROW_OBJECT(SysError("GetFileInformationByHandleEx(" + directory + ") failed", code));
            }
            kind = FileIdBothDirectoryInfo;
            for (std::size_t offset = 0;;) {
                const auto* found = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
                const std::string name = narrow(found->FileName, found->FileNameLength / sizeof(WCHAR));
                const DWORD listed = found->FileAttributes;
                if (name != "." && name != "..")
                    step([&] { entry(join(directory, name), join(finalPath, name), listed); });
                if (found->NextEntryOffset == 0) break;
                offset += found->NextEntryOffset;
            }
        }
    }

    // No best-fit mapping: a name that has no spelling in the code page must not become another
    // entry's name.
    static std::string narrow(const WCHAR* text, std::size_t length) {
        if (length == 0) return std::string();
        const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, static_cast<int>(length),
                                             nullptr, 0, nullptr, nullptr);
        std::string result(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
        if (size > 0)
            WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, static_cast<int>(length), &result[0],
                                size, nullptr, nullptr);
        return result;
    }

    bool throwOnFailure_;
    bool failed_ = false;
};

}  // namespace

bool DirectoryCallback::onFile(const std::string&) { return true; }

bool DirectoryCallback::onDirectory(const std::string&) { return true; }

bool DeleteFilesCallback::onFile(const std::string& path) {
    if (!deleteFile(path, throwOnFailure_)) markFailed();
    return true;
}

bool DeleteAllCallback::onDirectory(const std::string& path) {
    if (!deleteTree(path, throwOnFailure_)) markFailed();
    return true;
}

std::string fileName(const std::string& path) {
    const std::size_t position = path.find_last_of("\\/");
    return position == std::string::npos ? path : path.substr(position + 1);
}

std::string dirName(const std::string& path) {
    const std::size_t position = path.find_last_of("\\/");
    // Keeping the separator matters at the root: "C:\a" gives "C:\", while a bare "C:" would mean
    // the current directory of that drive.
    return position == std::string::npos ? std::string(".\\") : path.substr(0, position + 1);
}

std::string stripTrailingSeparators(const std::string& path) {
    std::size_t length = path.size();
    while (length > 0 && isSeparator(path[length - 1])) --length;
    return path.substr(0, length);
}

std::string join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    // join("C:\a\", "\b") gives "C:\a\b". When a is just "\", stripping empties it and the added
    // separator restores the root.
    const std::size_t skip = isSeparator(b[0]) ? 1 : 0;
    return stripTrailingSeparators(a) + "\\" + b.substr(skip);
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool isDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void createDirectory(const std::string& path) {
    // One closing separator lets the loop handle the last component like the others: "C:\a\b" is
    // tried as "C:\", "C:\a\" and "C:\a\b\", parents first.
    const std::string full = stripTrailingSeparators(path) + "\\";
    for (std::size_t i = 0; i < full.size(); ++i) {
        if (!isSeparator(full[i])) continue;
        const std::string prefix = full.substr(0, i + 1);
        if (CreateDirectoryA(prefix.c_str(), nullptr)) {
            LOG_TRACE("Created [" << prefix << "] directory");
            continue;
        }
        // The code is saved before isDirectory, whose own system call may overwrite it. Whether
        // the directory is there decides, not the code, because an existing drive root can report
        // something other than ERROR_ALREADY_EXISTS.
        const std::uint32_t code = lastError();
        if (!isDirectory(prefix)) MRX_THROW_OBJECT(SysError("CreateDirectory(" + prefix + ") failed", code));
    }
}

std::string createTempFile(const std::string& directory, const std::string& prefix,
                           const std::string& suffix) {
    if (hasIllegalNameCharacter(prefix))
        MRX_THROW(std::runtime_error, "Illegal characters in prefix=" << prefix);
    if (hasIllegalNameCharacter(suffix))
        MRX_THROW(std::runtime_error, "Illegal characters in suffix=" << suffix);
    // Names from the system's random source: a name another process can foresee is one it can take
    // first, or plant a link at, in a folder it may write.
    for (int i = 0; i < 100; ++i) {
        std::uint64_t number = 0;
        if (!RtlGenRandom(&number, sizeof(number))) break;
        const std::string candidate = join(directory, prefix + std::to_string(number) + suffix);
        HANDLE file = CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        CloseHandle(file);
        LOG_TRACE("Created [" << candidate << "] file");
        return candidate;
    }
    MRX_THROW(std::runtime_error, "cannot create temp file");
}

bool deleteFile(const std::string& path, bool throwOnFailure) {
    if (DeleteFileA(path.c_str())) {
        LOG_TRACE("Deleted [" << path << "] file");
        return true;
    }
    const std::uint32_t code = lastError();
    if (isMissingPathError(code)) return true;
    if (throwOnFailure) MRX_THROW_OBJECT(SysError("DeleteFile(" + path + ") failed", code));
    return false;
}

bool deleteDirectory(const std::string& path, bool throwOnFailure) {
    LOG_TRACE("deleteDirectory(" << path << ")");
    if (RemoveDirectoryA(path.c_str())) {
        LOG_TRACE("Deleted [" << path << "] directory");
        return true;
    }
    const std::uint32_t code = lastError();
    if (isMissingPathError(code)) return true;
    if (throwOnFailure) MRX_THROW_OBJECT(SysError("RemoveDirectory(" + path + ") failed", code));
    return false;
}

std::uint32_t deleteOwnFile(const std::string& path) {
    try {
        const std::string name = stripTrailingSeparators(path);
        Opened folder = openEntry(dirName(name), false);
        Opened opened = openEntry(name);
        if (!opened.handle) return 0;
        const DWORD attributes = opened.information.dwFileAttributes;
        const std::string expected = join(folder.finalPath, fileName(name));
        if (!folder.handle || folder.finalPath.empty() ||
            lstrcmpiA(opened.finalPath.c_str(), expected.c_str()) != 0) {
            LOG_WARNING("Not deleting [" << path << "]: it opens as [" << opened.finalPath
                                         << "], through a link");
            return ERROR_CANT_RESOLVE_FILENAME;
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ERROR_DIRECTORY;
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            FILE_BASIC_INFO basic{};
            basic.FileAttributes = (attributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
            if (!SetFileInformationByHandle(opened.handle.get(), FileBasicInfo, &basic, sizeof(basic)))
                return lastError();
        }
        if (!deleteThrough(opened.handle.get())) return lastError();
        opened.handle.reset();
        LOG_TRACE("Deleted [" << path << "] "
                              << ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? "link" : "file"));
        return 0;
    } catch (const MrxError<SysError>& error) {
        return error.errorCode();
    }
}

bool deleteTree(const std::string& path, bool throwOnFailure) {
    return TreeDeleter(throwOnFailure).run(path);
}

void moveFile(const std::string& target, const std::string& source) {
    // Without stripping, dirName of "C:\a\b\" would be the target itself, and a directory would be
    // created where the file should go.
    const std::string stripped = stripTrailingSeparators(target);
    createDirectory(dirName(stripped));
    move(MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED, stripped, source);
}

void deletePersistentFile(const std::string& path) {
    if (!exists(path) || deleteFile(path, false)) return;
    LOG_INFO("cannot delete file " << path << ", schedule deletion on reboot");
    runLogged<std::exception>(MRX_SITE, [&] { move(MOVEFILE_DELAY_UNTIL_REBOOT, std::string(), path); });
}

void iterateDirectory(const std::string& directory, DirectoryCallback& callback) {
    WIN32_FIND_DATAA entry{};
    HANDLE search = FindFirstFileA(join(directory, "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        const std::uint32_t code = lastError();
        // An empty drive root has no "." entry to match "*", so this code means there is nothing
        // to show.
        if (code == ERROR_FILE_NOT_FOUND) return;
        MRX_THROW_OBJECT(SysError("FindFirstFile(" + directory + ") failed", code));
    }
    // Closes the search on every way out, including an exception thrown by a callback, and not
    // before the last error has been read below.
    struct SearchCloser {
        HANDLE handle;
        ~SearchCloser() { FindClose(handle); }
    } closer{search};
    do {
        const std::string name = entry.cFileName;
        const std::string full = join(directory, name);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            if (name != "." && name != "..") callback.onDirectory(full);
        } else {
            callback.onFile(full);
        }
    } while (FindNextFileA(search, &entry));
    const std::uint32_t code = lastError();
    if (code != ERROR_NO_MORE_FILES)
        MRX_THROW_OBJECT(SysError("FindNextFile(" + directory + ") failed", code));
}

FileVersion getFileVersion(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) MRX_THROW_OBJECT(SysError("GetFileVersionInfoSize(" + path + ") failed", lastError()));
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) {
        MRX_THROW_OBJECT(SysError("GetFileVersionInfo(" + path + ") failed", lastError()));
    }
    void* fixed = nullptr;
    UINT fixedSize = 0;
    if (!VerQueryValueW(block.data(), L"\\", &fixed, &fixedSize)) {
        MRX_THROW_OBJECT(SysError("VerQueryValueW(" + path + ") failed", lastError()));
    }
    if (fixed == nullptr || fixedSize < sizeof(VS_FIXEDFILEINFO)) {
        MRX_THROW(std::runtime_error, "VerQueryValueW(" << path << ") returned unexpected buffer size.");
    }
    // The pointer leads into block, so the numbers are copied out before block is destroyed.
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    FileVersion version;
    // A dwFileVersionMS of 0x00010008, for example, gives major 1 and minor 8.
    version.major = HIWORD(info->dwFileVersionMS);
    version.minor = LOWORD(info->dwFileVersionMS);
    version.build = HIWORD(info->dwFileVersionLS);
    version.revision = LOWORD(info->dwFileVersionLS);
    return version;
}

}  // namespace FileUtils
