/*
 * Converts bytes to and from DPAPI-protected blobs and Base64 text, so that a binary value can be
 * stored as a registry string. Writing goes through protect() and then toBase64(); reading goes
 * through fromBase64() and then unprotect(). A failing Windows call ends in fail(), which throws
 * with the step's name and error code.
 */
#include "Protection.h"

#include <windows.h>
#include <wincrypt.h>

#include <stdexcept>

#include "errors/MrxError.h"

namespace au::protection {

namespace {

[[noreturn]] void fail(const char* step) {
    // Must come first, because composing the message could overwrite the last error.
    const unsigned long code = GetLastError();
    MRX_THROW(std::runtime_error, step << ", sysError=" << code);
}

// The bytes of a blob the protection functions allocated, which are freed here.
std::vector<std::uint8_t> takeBlob(DATA_BLOB& blob) {
    // The copy has to be made before LocalFree, which invalidates pbData. DPAPI allocates its
    // output with LocalAlloc, so delete or free would be the wrong release.
    std::vector<std::uint8_t> bytes(blob.pbData, blob.pbData + blob.cbData);
    LocalFree(blob.pbData);
    blob.pbData = nullptr;
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> protect(const std::vector<std::uint8_t>& plain) {
    if (plain.empty()) return {};
    // DATA_BLOB has only a non-const pointer, hence the cast; the call treats the input as
    // read-only.
    DATA_BLOB in{static_cast<DWORD>(plain.size()), const_cast<BYTE*>(plain.data())};
    DATA_BLOB out{};
    // LOCAL_MACHINE ties the result to this computer instead of one user, so another account here
    // can read it back. UI_FORBIDDEN makes the call fail where it would otherwise show a prompt.
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN | CRYPTPROTECT_LOCAL_MACHINE, &out)) {
        fail("encryption failed");
    }
    return takeBlob(out);
}

std::vector<std::uint8_t> unprotect(const std::vector<std::uint8_t>& protectedBytes) {
    if (protectedBytes.empty()) return {};
    DATA_BLOB in{static_cast<DWORD>(protectedBytes.size()), const_cast<BYTE*>(protectedBytes.data())};
    DATA_BLOB out{};
    // The machine scope is recorded in the blob, so it is not passed again. Data protected on
    // another computer fails here.
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        fail("decryption failed");
    }
    return takeBlob(out);
}

std::string toBase64(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return {};
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD size = 0;
    // With a null buffer the call only reports the required size, including the terminating zero.
    // For 4 bytes that is 9: 8 Base64 characters and the zero.
    if (!CryptBinaryToStringA(bytes.data(), static_cast<DWORD>(bytes.size()), flags, nullptr, &size)) {
        fail("binary2string (phase1) failed");
    }
    std::string text(size, '\0');
    if (!CryptBinaryToStringA(bytes.data(), static_cast<DWORD>(bytes.size()), flags, &text[0], &size)) {
        fail("binary2string (phase2) failed");
    }
    // The second call counts the characters without the terminating zero, which stays out of the
    // stored text.
    text.resize(std::min<std::size_t>(size, text.size()));
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

std::vector<std::uint8_t> fromBase64(const std::string& text) {
    if (text.empty()) return {};
    DWORD size = 0;
    // The first pass only measures. The length is passed explicitly, so the text is not scanned
    // for a terminator.
    if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr,
                              &size, nullptr, nullptr)) {
        fail("string2binary (phase1) failed");
    }
    std::vector<std::uint8_t> bytes(size);
    if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                              bytes.data(), &size, nullptr, nullptr)) {
        fail("string2binary (phase2) failed");
    }
    // Trims the buffer to the number of bytes the second call reports as written.
    bytes.resize(size);
    return bytes;
}

}  // namespace au::protection
