#include "FileUtils.h"

#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "errors/SysError.h"
#include "errors/MrxError.h"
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
        if (static_cast<unsigned char>(c) < 32 || std::strchr(kIllegal, c) != nullptr) return true;
    }
    return false;
}

void move(DWORD flags, const std::string& target, const std::string& source) {
    const bool onReboot = (flags & MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
    if (!MoveFileExA(source.c_str(), target.empty() ? nullptr : target.c_str(), flags)) {
        MRX_THROW_OBJECT(SysError(
            "MoveFileEx(" + source + ", " + target + ", " + std::to_string(flags) + ") failed", lastError()));
    }
    LOG_TRACE((onReboot ? "Move" : "Moved")
              << " [" << source << "] file to [" << target << "]" << (onReboot ? " on reboot" : ""));
}

}  // namespace

bool DirectoryCallback::onFile(const std::string&) { return true; }

bool DirectoryCallback::onDirectory(const std::string&) { return true; }

bool DeleteFilesCallback::onFile(const std::string& path) {
    if (!deleteFile(path, throwOnFailure_)) markFailed();
    return true;
}

bool DeleteAllCallback::onDirectory(const std::string& path) {
    if (throwOnFailure_) {
        DeleteAllCallback inner(true);
        iterateDirectory(path, inner);
        deleteDirectory(path, true);
        return true;
    }
    const bool done = runLogged(MRX_SITE, [&] {
        DeleteAllCallback inner(false);
        iterateDirectory(path, inner);
        if (inner.failed() || !deleteDirectory(path, false)) markFailed();
    });
    if (!done) markFailed();
    return true;
}

std::string fileName(const std::string& path) {
    const std::size_t position = path.find_last_of("\\/");
    return position == std::string::npos ? path : path.substr(position + 1);
}

std::string dirName(const std::string& path) {
    const std::size_t position = path.find_last_of("\\/");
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
    const std::size_t skip = isSeparator(b[0]) ? 1 : 0;
    return stripTrailingSeparators(a) + "\\" + b.substr(skip);
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool isDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void createDirectory(const std::string& path) {
    const std::string full = stripTrailingSeparators(path) + "\\";
    for (std::size_t i = 0; i < full.size(); ++i) {
        if (!isSeparator(full[i])) continue;
        const std::string prefix = full.substr(0, i + 1);
        if (CreateDirectoryA(prefix.c_str(), nullptr)) {
            LOG_TRACE("Created [" << prefix << "] directory");
            continue;
        }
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
    const DWORD base = GetTickCount();
    for (DWORD i = 0; i < 100; ++i) {
        const std::string candidate = join(directory, prefix + std::to_string(base + i) + suffix);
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

void moveFile(const std::string& target, const std::string& source) {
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
        if (code == ERROR_FILE_NOT_FOUND) return;
        MRX_THROW_OBJECT(SysError("FindFirstFile(" + directory + ") failed", code));
    }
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
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    FileVersion version;
    version.major = HIWORD(info->dwFileVersionMS);
    version.minor = LOWORD(info->dwFileVersionMS);
    version.build = HIWORD(info->dwFileVersionLS);
    version.revision = LOWORD(info->dwFileVersionLS);
    return version;
}

}  // namespace FileUtils
