#include "HashSHA256.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <memory>

#include "CryptClosers.h"
#include "HeldFile.h"
#include "errors/SysError.h"
#include "errors/MrxError.h"

HashSHA256::HashSHA256() {
    HCRYPTPROV provider = 0;
    // CRYPT_VERIFYCONTEXT without a container name is enough for hashing, as no stored keys are
    // needed.
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
        MRX_THROW_OBJECT(SysError("CryptAcquireContext() failed", GetLastError()));
    }
    provider_ = provider;
    ownsProvider_ = true;
    HCRYPTHASH hash = 0;
    if (!CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
        // Saved first, because releasing the provider may overwrite the last error. The release is
        // done by hand since the destructor does not run for an object whose constructor throws.
        const DWORD code = GetLastError();
        closeHCRYPTPROV(provider_);
        MRX_THROW_OBJECT(SysError("CryptCreateHash() failed", code));
    }
    hash_ = hash;
    ownsHash_ = true;
}

HashSHA256::~HashSHA256() {
    // The hash goes first because it was created within the provider, which must still be open
    // when it is destroyed.
    if (ownsHash_) closeHCRYPTHASH(hash_);
    if (ownsProvider_) closeHCRYPTPROV(provider_);
}

void HashSHA256::hashFile(const std::string& path) { hashFile(HeldFile::open(path)); }

void HashSHA256::hashFile(const HeldFile& file) {
    const HANDLE handle = file.handle();
    LARGE_INTEGER start{};
    // Earlier reads may have left the handle's position anywhere. Because this form relies on that
    // shared position, no one else may read through the handle meanwhile.
    if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN)) {
        MRX_THROW_OBJECT(SysError("SetFilePointerEx(" + file.path() + ") failed", GetLastError()));
    }
    const unsigned long long size = file.size();
    const std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunkSize]);
    const auto feed = [&](std::size_t length) {
        std::size_t done = 0;
        // ReadFile may deliver less than asked, so the chunk is filled completely before it is
        // hashed.
        while (done < length) {
            DWORD read = 0;
            if (!ReadFile(handle, chunk.get() + done, static_cast<DWORD>(length - done), &read, nullptr)) {
                MRX_THROW_OBJECT(SysError("ReadFile(" + file.path() + ") failed", GetLastError()));
            }
            if (read == 0) {
                // Reading at the end of a file succeeds with 0 bytes and sets no error, so the
                // code is supplied here; without this test a file shorter than its reported size
                // would loop forever.
                MRX_THROW_OBJECT(SysError("ReadFile(" + file.path() + ") failed", ERROR_HANDLE_EOF));
            }
            done += read;
        }
        hashData(chunk.get(), length);
    };
    // A file of 2,500,000 bytes gives two full chunks and a rest of 402,848. For an empty file or
    // an exact multiple the last call reads nothing and feeds zero bytes.
    for (unsigned long long full = size / kChunkSize; full > 0; --full) feed(kChunkSize);
    feed(static_cast<std::size_t>(size % kChunkSize));
}

void HashSHA256::hashRange(const HeldFile& file, std::uint64_t first, std::uint64_t length) {
    const std::unique_ptr<unsigned char[]> chunk(new unsigned char[kRangeChunk]);
    const std::uint64_t end = first + length;
    for (std::uint64_t at = first; at < end;) {
        OVERLAPPED place{};
        // The 64-bit position is split into halves: byte 5,368,709,120 (0x140000000) gives Offset
        // 0x40000000 and OffsetHigh 1.
        place.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
        place.OffsetHigh = static_cast<DWORD>(at >> 32);
        // A range of 600,000 bytes is read as 262,144, 262,144 and 75,712. A short read needs no
        // inner loop, as `at` advances by what arrived.
        const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(end - at, kRangeChunk));
        DWORD read = 0;
        if (!ReadFile(file.handle(), chunk.get(), want, &read, &place)) {
            MRX_THROW_OBJECT(SysError("ReadFile(" + file.path() + ") failed", GetLastError()));
        }
        if (read == 0) MRX_THROW_OBJECT(SysError("ReadFile(" + file.path() + ") failed", ERROR_HANDLE_EOF));
        hashData(chunk.get(), read);
        at += read;
    }
}

void HashSHA256::hashData(const void* data, std::size_t size) {
    if (!CryptHashData(static_cast<HCRYPTHASH>(hash_), static_cast<const BYTE*>(data),
                       static_cast<DWORD>(size), 0)) {
        MRX_THROW_OBJECT(SysError("CryptHashData() failed", GetLastError()));
    }
}

// Asks for the digest size first (32 bytes for SHA-256), then for the digest. Reading the value
// finishes the hash object, so no more data can be fed afterwards.
std::string HashSHA256::getValue() {
    DWORD hashSize = 0;
    DWORD length = sizeof(hashSize);
    if (!CryptGetHashParam(static_cast<HCRYPTHASH>(hash_), HP_HASHSIZE, reinterpret_cast<BYTE*>(&hashSize),
                           &length, 0)) {
        MRX_THROW_OBJECT(SysError("CryptGetHashParam(HP_HASHSIZE) failed", GetLastError()));
    }
    if (length != sizeof(hashSize)) {
        MRX_THROW(std::runtime_error, "Unexpected reply from CryptGetHashParam(HP_HASHSIZE). Expected: "
                                          << sizeof(hashSize) << " bytes, got: " << length << " bytes");
    }
    std::string digest(hashSize, '\0');
    length = hashSize;
    if (!CryptGetHashParam(static_cast<HCRYPTHASH>(hash_), HP_HASHVAL, reinterpret_cast<BYTE*>(&digest[0]),
                           &length, 0)) {
        MRX_THROW_OBJECT(SysError("CryptGetHashParam(HP_HASHVAL) failed", GetLastError()));
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (DWORD i = 0; i < length; ++i) {
        // Made unsigned so that the shift cannot give a negative index. The high half comes first:
        // 0xA7 becomes "a7".
        const auto byte = static_cast<unsigned char>(digest[i]);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return Checksum<HashSHA256>::verify(text);
}
