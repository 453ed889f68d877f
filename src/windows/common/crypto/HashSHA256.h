#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Checksum.h"

class HeldFile;

// A SHA-256 digest over CryptoAPI (PROV_RSA_AES, verify-only context). Data is fed with hashFile or
// hashData, in any mix, and the digest read once with getValue. Failures throw MrxError<SysError>.
// One thread at a time; not copyable.
class HashSHA256 {
  public:
    // Files are read in chunks of this size, so that a package of any size needs one chunk of memory.
    static constexpr std::size_t kChunkSize = 1048576;
    static constexpr std::size_t kRangeChunk = 1 << 18;

    // Throws "CryptAcquireContext() failed" or "CryptCreateHash() failed".
    HashSHA256();
    ~HashSHA256();
    HashSHA256(const HashSHA256&) = delete;
    HashSHA256& operator=(const HashSHA256&) = delete;

    // Feeds the whole file. The path form holds the file (see HeldFile) while it is read; the held
    // form reads through the caller's handle from the start, so that what is hashed is what the
    // caller keeps. Throws "CryptHashData() failed", or SysError for opening or reading.
    void hashFile(const std::string& path);
    void hashFile(const HeldFile& file);
    // Feeds `length` bytes of the held file from byte `first` on, read at their place in pieces of
    // kRangeChunk bytes, so that several hashes may read one handle at the same time. Throws as
    // hashFile does, and SysError ERROR_HANDLE_EOF when the file ends before.
    void hashRange(const HeldFile& file, std::uint64_t first, std::uint64_t length);
    // Feeds `size` bytes. Throws "CryptHashData() failed".
    void hashData(const void* data, std::size_t size);

    // The digest as a SHA-256 text (64 lower-case hexadecimal characters).
    std::string getValue();

  private:
    std::uintptr_t provider_ = 0;
    std::uintptr_t hash_ = 0;
    bool ownsProvider_ = false;
    bool ownsHash_ = false;
};
