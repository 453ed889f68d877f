// The platform's part of a silent installation, as bare as it comes, for the end-to-end bench to set
// beside the installer: what any program doing the installer's job in this Wine must spend at least.
//
//   bench_install_floor [--no-au] DOCUMENT_URL PACKAGE_URL AU_URL DIR
//
// One InternetOpen; the configuration document fetched into memory; the runtime's compressed package
// fetched in 1 MiB reads, each hashed with CryptoAPI's SHA-256 on the reading thread and handed to a
// decoding thread (the LZMA SDK's decoder, writing its output straight to DIR\runtime.msi), while the
// auto-update package comes the same way beside it into DIR\au.msi; the decoded package's signature checked
// with WinVerifyTrust; then MsiInstallProduct of the runtime package and (unless --no-au) of the
// auto-update package, with no user interface and no properties. No logging, no retries, no other
// check, nothing kept or cleaned. Prints one line:
//   sha256=<hex> document=<s> download=<s> signature=<s> runtime=<s> au=<s> seconds=<s>
// (each a phase's length; seconds from InternetOpen to the end). Exit 0 when every step succeeded, 1 on a
// failure (described on stderr), 2 for wrong arguments.
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wininet.h>
#include <wintrust.h>
#include <msi.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchClock.h"

extern "C" {
#include "LzmaDec.h"
}

namespace {

using bench::now;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "%s failed: %lu\n", what.c_str(), GetLastError());
    std::exit(1);
}

HINTERNET open(HINTERNET internet, const std::string& url) {
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION |
                        INTERNET_FLAG_SECURE;
    HINTERNET request = InternetOpenUrlA(internet, url.c_str(), nullptr, 0, flags, 0);
    if (!request) fail("InternetOpenUrl(" + url + ")");
    return request;
}

// Reads the whole answer, handing each read to `take`.
template <typename Take>
void readAll(HINTERNET request, std::vector<char>& buffer, Take take) {
    DWORD read = 0;
    for (;;) {
        if (!InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
            fail("InternetReadFile");
        }
        if (read == 0) return;
        take(buffer.data(), read);
    }
}

HANDLE createFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) fail("CreateFile(" + path + ")");
    return file;
}

void writeAll(HANDLE file, const void* data, DWORD size) {
    DWORD written = 0;
    if (!WriteFile(file, data, size, &written, nullptr) || written != size) fail("WriteFile");
}

// The decoding thread's input: the reads, in order, at most a few waiting.
class Chunks {
  public:
    void put(std::vector<unsigned char> chunk) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return queued_.size() < 4; });
        queued_.push_back(std::move(chunk));
        changed_.notify_all();
    }
    // An empty chunk: no more.
    std::vector<unsigned char> get() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !queued_.empty(); });
        std::vector<unsigned char> chunk = std::move(queued_.front());
        queued_.pop_front();
        changed_.notify_all();
        return chunk;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<unsigned char>> queued_;
};

void* allocate(void*, size_t size) { return std::malloc(size); }
void release(void*, void* address) { std::free(address); }
ISzAlloc allocator = {allocate, release};

void decode(Chunks& chunks, const std::string& outputPath) {
    HANDLE output = createFile(outputPath);
    CLzmaDec state;
    LzmaDec_Construct(&state);
    std::vector<unsigned char> input;
    std::size_t position = 0;
    const auto more = [&] {
        input = chunks.get();
        position = 0;
        return !input.empty();
    };
    // The header: properties and the 8-byte size.
    std::vector<unsigned char> header;
    while (header.size() < LZMA_PROPS_SIZE + 8) {
        if (position == input.size() && !more()) fail("LZMA header");
        header.push_back(input[position++]);
    }
    if (LzmaDec_Allocate(&state, header.data(), LZMA_PROPS_SIZE, &allocator) != SZ_OK)
        fail("LzmaDec_Allocate");
    LzmaDec_Init(&state);
    bool ended = false;
    for (;;) {
        if (position == input.size() && !ended) ended = !more();
        if (state.dicPos == state.dicBufSize) state.dicPos = 0;
        const SizeT before = state.dicPos;
        SizeT consumed = input.size() - position;
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        if (LzmaDec_DecodeToDic(&state, state.dicBufSize, input.data() + position, &consumed, LZMA_FINISH_ANY,
                                &status) != SZ_OK) {
            fail("LzmaDec_DecodeToDic");
        }
        position += consumed;
        if (state.dicPos > before)
            writeAll(output, state.dic + before, static_cast<DWORD>(state.dicPos - before));
        if (status == LZMA_STATUS_FINISHED_WITH_MARK) break;
        if (ended && consumed == 0 && state.dicPos == before) break;
    }
    while (!ended) ended = !more();  // the reader's end mark
    LzmaDec_Free(&state, &allocator);
    CloseHandle(output);
}

// Fetches `url` in 1 MiB reads, hashing each on the reading thread and handing it to a decoding thread
// that writes `outputPath`; answers the compressed bytes' SHA-256 as lower-case hexadecimal.
std::string fetchAndDecode(HINTERNET internet, const std::string& url, const std::string& outputPath) {
    Chunks chunks;
    std::thread decoder([&] { decode(chunks, outputPath); });
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) ||
        !CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
        fail("CryptoAPI");
    }
    std::vector<char> buffer(1 << 20);
    HINTERNET request = open(internet, url);
    readAll(request, buffer, [&](const char* data, DWORD size) {
        if (!CryptHashData(hash, reinterpret_cast<const BYTE*>(data), size, 0)) fail("CryptHashData");
        chunks.put(std::vector<unsigned char>(data, data + size));
    });
    InternetCloseHandle(request);
    chunks.put({});
    decoder.join();
    BYTE digest[32];
    DWORD digestSize = sizeof(digest);
    if (!CryptGetHashParam(hash, HP_HASHVAL, digest, &digestSize, 0)) fail("CryptGetHashParam");
    CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
    char hex[65];
    for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 64);
}

bool signatureHolds(const std::string& path) {
    std::wstring wide(path.begin(), path.end());
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = wide.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return status == ERROR_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    bool withAu = true;
    if (argc > 1 && std::string(argv[1]) == "--no-au") {
        withAu = false;
        first = 2;
    }
    if (argc - first != 4) {
        std::fprintf(stderr, "usage: bench_install_floor [--no-au] DOCUMENT_URL PACKAGE_URL AU_URL DIR\n");
        return 2;
    }
    const std::string documentUrl = argv[first], packageUrl = argv[first + 1], auUrl = argv[first + 2],
                      dir = argv[first + 3];
    const std::string runtimePath = dir + "\\runtime.msi", auPath = dir + "\\au.msi";

    const double started = now();
    HINTERNET internet =
        InternetOpenA("bench_install_floor", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!internet) fail("InternetOpen");
    std::vector<char> buffer(1 << 20);
    std::size_t documentSize = 0;
    HINTERNET document = open(internet, documentUrl);
    readAll(document, buffer, [&](const char*, DWORD size) { documentSize += size; });
    InternetCloseHandle(document);
    const double documentDone = now();

    // Both packages are LZMA-compressed as served; each is hashed and decoded as it arrives.
    std::string auDigest;
    std::thread au([&] { auDigest = fetchAndDecode(internet, auUrl, auPath); });
    const std::string hex = fetchAndDecode(internet, packageUrl, runtimePath);
    au.join();
    if (auDigest.empty()) fail("au.msi");
    const double downloadDone = now();

    if (!signatureHolds(runtimePath)) {
        std::fprintf(stderr, "the package's signature does not hold\n");
        return 1;
    }
    const double signatureDone = now();

    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    UINT status = MsiInstallProductA(runtimePath.c_str(), "");
    if (status != ERROR_SUCCESS) {
        std::fprintf(stderr, "MsiInstallProduct(runtime) %u\n", status);
        return 1;
    }
    const double runtimeDone = now();
    if (withAu) {
        status = MsiInstallProductA(auPath.c_str(), "");
        if (status != ERROR_SUCCESS) {
            std::fprintf(stderr, "MsiInstallProduct(au) %u\n", status);
            return 1;
        }
    }
    const double auDone = now();
    InternetCloseHandle(internet);
    std::printf("sha256=%s document=%.3f download=%.3f signature=%.3f runtime=%.3f au=%.3f seconds=%.3f\n",
                hex.c_str(), documentDone - started, downloadDone - documentDone,
                signatureDone - downloadDone, runtimeDone - signatureDone, auDone - runtimeDone,
                auDone - started);
    return documentSize > 0 ? 0 : 1;
}
