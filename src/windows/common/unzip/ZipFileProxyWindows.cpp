// The product's file access for the zip reader.
#include <windows.h>

#include <string>

#include "errors/HandleClosers.h"
#include "ZipFileProxy.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace zipio {

// The value CreateFileW itself returns on failure, so its result can be passed on unchanged.
const FileHandle kInvalidFile = INVALID_HANDLE_VALUE;

FileHandle createFileProxy(std::uint32_t flags, std::uint32_t access, const char* name,
                           std::uint32_t disposition) {
    if (name == nullptr) {
        return kInvalidFile;
    }
    return loggedOr(MRX_SITE, kInvalidFile, [&]() -> FileHandle {
        const std::wstring wideName = tstrings::toUtf16(name);
        return CreateFileW(wideName.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                           flags, nullptr);
    });
}

std::int64_t fileLength(FileHandle file) {
    LARGE_INTEGER end{};
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, &end, FILE_END)) {
        return -1;
    }
    return end.QuadPart;
}

// Seeking and reading are two steps on the handle's one file pointer, so calls on the same handle
// must not overlap. The position is set anew for each chunk, so a pointer left at the end by
// fileLength does no harm.
bool readFully(FileHandle file, std::int64_t position, void* buffer, std::int64_t length) {
    if (position < 0 || length < 0) {
        return false;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        LARGE_INTEGER at{};
        at.QuadPart = position;
        if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) {
            return false;
        }
        // The 1 GiB limit keeps the chunk within a DWORD; 2.5 GiB take at least three reads.
        const DWORD chunk = length > (1 << 30) ? (1u << 30) : static_cast<DWORD>(length);
        DWORD got = 0;
        // A successful read of 0 bytes is the end of the file, and so a short read.
        if (!ReadFile(file, bytes, chunk, &got, nullptr) || got == 0) {
            return false;
        }
        bytes += got;
        position += got;
        length -= got;
    }
    return true;
}

void closeFile(FileHandle file) noexcept { closeHANDLE(file); }

}  // namespace zipio
