// Arbitrary bytes as a zip archive: opening it and extracting entries must fail with the reader's
// exceptions or succeed, never touch memory outside its buffers, and never allocate beyond the input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "unzip/ZipFile.h"

namespace {

// The reader opens archives by path. Memory-backed /dev/shm keeps the run fast where it exists.
std::string fixturePath() {
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr) {
        folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    }
    return std::string(folder) + "/quill-zip-fuzz-" + std::to_string(getpid()) + ".zip";
}

// Names of the central headers found in the bytes, so that mutated archives reach their entries.
std::vector<std::string> centralNames(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at + 46 <= size && names.size() < 8; ++at) {
        if (std::memcmp(data + at, "PK\x01\x02", 4) != 0) continue;
        const std::size_t length = data[at + 28] | (data[at + 29] << 8);
        if (at + 46 + length <= size) {
            names.emplace_back(reinterpret_cast<const char*>(data + at + 46), length);
        }
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = fixturePath();
    static const bool cleanUp = [] { return std::atexit([] { std::remove(path.c_str()); }) == 0; }();
    (void)cleanUp;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    std::vector<std::string> names = centralNames(data, size);
    names.push_back("META-INF/MANIFEST.MF");
    names.push_back("META-INF");
    try {
        const ZipFile zip(path);
        const ZipFile shared(path);
        for (const std::string& name : names) {
            try {
                const std::string content = zip.extractEntryAsUtf8String(name);
                // Read twice: once built afresh, once from the archive's spare entry.
                if (shared.extractEntryAsUtf8String(name) != content) std::abort();
            } catch (const std::runtime_error&) {
            }
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
