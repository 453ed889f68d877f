// Times the installer's own digest and un-compression code on one file, inside the process (Wine's
// start-up is not counted).
//   bench_crypto_lzma hash FILE            HashSHA256 over the file
//   bench_crypto_lzma decode FILE OUTPUT   the LZMA alone decoder alone, file to file
//   bench_crypto_lzma uncompress FILE DIR  ExtraUnCompression in place (decode, write, hold, read back)
// Prints one line: "<mode> seconds=<s> [sha256=<digest>]"; exit 0 on success.
#include <windows.h>

#include <cstdio>
#include <string>

#include "lzma/ExtraUnCompression.h"
#include "crypto/HashSHA256.h"
#include "crypto/HeldFile.h"
#include "lzma/LzmaAloneDecoder.h"

#include "BenchClock.h"

namespace {

using bench::now;

int decodeOnly(const std::string& input, const std::string& output) {
    HeldFile source = HeldFile::open(input);
    HANDLE target = CreateFileA(output.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (target == INVALID_HANDLE_VALUE) return 2;
    lzma::decodeAlone(
        [&](void* buffer, std::size_t capacity) -> std::size_t {
            DWORD read = 0;
            ReadFile(source.handle(), buffer, static_cast<DWORD>(capacity), &read, nullptr);
            return read;
        },
        [&](const void* data, std::size_t size) {
            DWORD written = 0;
            WriteFile(target, data, static_cast<DWORD>(size), &written, nullptr);
        });
    CloseHandle(target);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: bench_crypto_lzma hash FILE | decode FILE OUTPUT | uncompress FILE DIR\n");
        return 3;
    }
    const std::string mode = argv[1];
    try {
        const double start = now();
        std::string digest;
        int result = 0;
        if (mode == "hash") {
            HashSHA256 hash;
            hash.hashFile(argv[2]);
            digest = hash.getValue();
        } else if (mode == "decode" && argc == 4) {
            result = decodeOnly(argv[2], argv[3]);
        } else if (mode == "uncompress" && argc == 4) {
            HeldFile package = HeldFile::open(argv[2]);
            result = ExtraUnCompression(argv[3], package) ? 0 : 1;
        } else {
            return 3;
        }
        const double seconds = now() - start;
        std::printf("%s seconds=%.3f%s%s\n", mode.c_str(), seconds,
                    digest.empty() ? "" : " sha256=", digest.c_str());
        return result;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
