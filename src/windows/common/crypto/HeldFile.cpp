#include "HeldFile.h"

#include <windows.h>

#include <utility>

#include "HandleClosers.h"
#include "SysError.h"
#include "errors/MrxError.h"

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

HeldFile::HeldFile(HeldFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, nullptr)) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, nullptr);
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

void HeldFile::release() noexcept { closeHANDLE(std::exchange(handle_, nullptr)); }
