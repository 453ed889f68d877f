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
