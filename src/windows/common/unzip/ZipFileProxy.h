#pragma once

#include <cstdint>

// The file access of the zip reader, one implementation per build: CreateFileW and friends in the
// product, POSIX calls in the host build. Handles are opaque to the reader.
namespace zipio {

using FileHandle = void*;
extern const FileHandle kInvalidFile;

// Values of the CreateFile vocabulary the reader passes; the POSIX side only reads files.
constexpr std::uint32_t kAttributesNormal = 0x80;
constexpr std::uint32_t kGenericRead = 0x80000000u;
constexpr std::uint32_t kOpenExisting = 3;

// Opens `name` (UTF-8) for reading, shared with readers and writers. kInvalidFile on any failure,
// including a name that cannot be converted (logged). Never throws.
FileHandle createFileProxy(std::uint32_t flags, std::uint32_t access, const char* name,
                           std::uint32_t disposition);

// The length of the file found by seeking to its end, or -1.
std::int64_t fileLength(FileHandle file);

// Reads exactly `length` bytes at `position`; false on a short read or any failure.
bool readFully(FileHandle file, std::int64_t position, void* buffer, std::int64_t length);

// Closes a valid handle; a failed close is logged.
void closeFile(FileHandle file) noexcept;

}  // namespace zipio
