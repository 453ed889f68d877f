// The host build's file access for the zip reader.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "ZipFileProxy.h"
#include "log/Logger.h"

namespace zipio {

// Null can mean "none" because descriptor 0, which is valid, travels as 1.
const FileHandle kInvalidFile = nullptr;

namespace {

// Descriptors travel as descriptor + 1 so that a null handle means none.
int descriptorOf(FileHandle file) { return static_cast<int>(reinterpret_cast<std::intptr_t>(file)) - 1; }

}  // namespace

// Only the name is used; the file is opened read-only whatever the other arguments say. O_CLOEXEC
// closes the descriptor in programs started by exec.
FileHandle createFileProxy(std::uint32_t, std::uint32_t, const char* name, std::uint32_t) {
    if (name == nullptr) {
        return kInvalidFile;
    }
    const int descriptor = ::open(name, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return kInvalidFile;
    }
    return reinterpret_cast<FileHandle>(static_cast<std::intptr_t>(descriptor) + 1);
}

// Moves the file offset to the end, which does not disturb readFully, since pread takes its own
// position.
std::int64_t fileLength(FileHandle file) {
    const off_t end = ::lseek(descriptorOf(file), 0, SEEK_END);
    return end < 0 ? -1 : static_cast<std::int64_t>(end);
}

bool readFully(FileHandle file, std::int64_t position, void* buffer, std::int64_t length) {
    if (position < 0 || length < 0) {
        return false;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        // Reads at most 1 GiB at a time: 2.5 GiB take at least three calls. A call may return
        // less, and the loop then goes on from where it stopped.
        const std::size_t chunk = length > (1 << 30) ? (1u << 30) : static_cast<std::size_t>(length);
        const ssize_t got = ::pread(descriptorOf(file), bytes, chunk, static_cast<off_t>(position));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the end of the file came before `length` bytes were read; the buffer may be
        // partly filled by then.
        if (got <= 0) {
            return false;
        }
        bytes += got;
        position += got;
        length -= got;
    }
    return true;
}

void closeFile(FileHandle file) noexcept {
    if (file != kInvalidFile && ::close(descriptorOf(file)) != 0) {
        LOG_ERROR("close failed with errno " << errno << " (" << std::strerror(errno) << ")");
    }
}

}  // namespace zipio
