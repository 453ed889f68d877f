#include "HeldFile.h"

#include <windows.h>

#include <cstring>
#include <utility>
#include <vector>

#include "errors/HandleClosers.h"
#include "errors/SysError.h"
#include "errors/MrxError.h"
#include "log/Logger.h"

namespace {

// Whether the file goes away when its last handle closes; false when the system refused.
bool markForDeletion(HANDLE handle, bool deleted) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition)) != 0;
}

}  // namespace

HeldFile HeldFile::open(const std::string& path) {
    // Read access only: any access right we held beyond it (writing, deletion) would make every
    // reader that denies write or delete sharing, as the trust provider does, fail to open the file.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        MRX_THROW_OBJECT(SysError("CreateFile(" + path + ") failed", GetLastError()));
    }
    return HeldFile(path, handle);
}

HeldFile HeldFile::adopt(std::string path, void* handle, std::string digest) {
    return HeldFile(std::move(path), handle, std::move(digest));
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, nullptr)),
      digest_(std::move(other.digest_)) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, nullptr);
        digest_ = std::move(other.digest_);
    }
    return *this;
}

HeldFile::~HeldFile() { release(); }

unsigned long long HeldFile::size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) {
        MRX_THROW_OBJECT(SysError("GetFileSizeEx(" + path_ + ") failed", GetLastError()));
    }
    return static_cast<unsigned long long>(size.QuadPart);
}

void HeldFile::renameTo(const std::string& newPath) {
    const int wide = MultiByteToWideChar(CP_ACP, 0, newPath.c_str(), -1, nullptr, 0);
    if (wide <= 1) MRX_THROW_OBJECT(SysError("MultiByteToWideChar(" + newPath + ") failed", GetLastError()));
    const std::size_t nameBytes = static_cast<std::size_t>(wide - 1) * sizeof(WCHAR);
    // The structure ends in the name; it is allocated with room for it and its terminator.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes + sizeof(WCHAR));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    MultiByteToWideChar(CP_ACP, 0, newPath.c_str(), -1, info->FileName, wide);
    if (!markForDeletion(handle_, false)) {
        MRX_THROW_OBJECT(SysError("SetFileInformationByHandle(" + path_ + ", FileDispositionInfo) failed",
                                  GetLastError()));
    }
    if (!SetFileInformationByHandle(handle_, FileRenameInfo, info, static_cast<DWORD>(buffer.size()))) {
        MRX_THROW_OBJECT(
            SysError("SetFileInformationByHandle(" + path_ + ", FileRenameInfo) failed", GetLastError()));
    }
    path_ = newPath;
}

void HeldFile::deleteUnlessRenamed(void* handle, const std::string& path) noexcept {
    if (!markForDeletion(handle, true)) {
        LOG_WARNING("\"" << path << "\" stays if this process ends before it is complete: "
                         << describeSystemError(GetLastError()));
    }
}

void HeldFile::deleteAndRelease() noexcept {
    if (!handle_) return;
    const bool marked = markForDeletion(handle_, true);
    release();
    if (!marked) DeleteFileA(path_.c_str());
}

void HeldFile::release() noexcept {
    // Once let go, the file may change: what was hashed no longer vouches for it.
    digest_.clear();
    closeHANDLE(std::exchange(handle_, nullptr));
}
