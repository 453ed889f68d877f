// The platform's part of a download alone: WinINet's read loop, as bare as it comes, for the
// downloader's bench to set beside the downloader. No retries, no progress, no hashing, no checks:
// what this program carries is the ceiling of any downloader built on WinINet in this Wine.
//
//   bench_wininet [--sha256] DIR CONNECTIONS URL SIZE [URL SIZE]...
//
// Each URL (of SIZE bytes) is fetched into DIR under its last path segment, all files at once, each
// over CONNECTIONS connections (ranges of equal length; 1: one plain request). One InternetOpen for
// the process, one connection handle per file and a request per range, 256 KiB reads written
// straight to the file at the range's offset; the first byte of the first file is fetched before the
// clock starts. With --sha256 each range's bytes also go through CryptoAPI's SHA-256 on the thread that
// read them, between two reads (what hashing costs when nothing overlaps it). Prints one line:
//   files=<n> bytes=<sum> seconds=<first request to last byte>
// Exit 0 when every byte arrived, 1 on a failure (described on stderr), 2 for wrong arguments.
#include <windows.h>
#include <wincrypt.h>
#include <wininet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

double now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct Range {
    std::string host, path, file;
    INTERNET_PORT port = 0;
    bool secure = false;
    unsigned long long first = 0, last = 0;  // inclusive
    bool whole = false;
    bool ok = false;
    bool hash = false;
    std::string error;
};

void fetch(HINTERNET internet, Range& range) {
    HINTERNET session = InternetConnectA(internet, range.host.c_str(), range.port, nullptr, nullptr,
                                         INTERNET_SERVICE_HTTP, 0, 0);
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION;
    if (range.secure) flags |= INTERNET_FLAG_SECURE;
    HINTERNET request =
        session ? HttpOpenRequestA(session, "GET", range.path.c_str(), nullptr, nullptr, nullptr, flags, 0)
                : nullptr;
    std::string header;
    if (!range.whole)
        header = "Range: bytes=" + std::to_string(range.first) + "-" + std::to_string(range.last) + "\r\n";
    const BOOL sent = request && HttpSendRequestA(request, header.empty() ? nullptr : header.c_str(),
                                                  static_cast<DWORD>(header.size()), nullptr, 0);
    HANDLE out = CreateFileA(range.file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!sent || out == INVALID_HANDLE_VALUE) {
        range.error = "request or file failed: " + std::to_string(GetLastError());
    } else {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(range.first);
        SetFilePointerEx(out, at, nullptr, FILE_BEGIN);
        HCRYPTPROV provider = 0;
        HCRYPTHASH hash = 0;
        if (range.hash &&
            CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
            CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash);
        }
        std::vector<char> buffer(256 << 10);
        unsigned long long got = 0;
        DWORD read = 0;
        while (InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &read) &&
               read > 0) {
            DWORD written = 0;
            WriteFile(out, buffer.data(), read, &written, nullptr);
            if (hash) CryptHashData(hash, reinterpret_cast<const BYTE*>(buffer.data()), read, 0);
            got += read;
        }
        if (hash) CryptDestroyHash(hash);
        if (provider) CryptReleaseContext(provider, 0);
        range.ok = got == range.last - range.first + 1;
        if (!range.ok) range.error = "short: " + std::to_string(got) + " bytes";
    }
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (request) InternetCloseHandle(request);
    if (session) InternetCloseHandle(session);
}

}  // namespace

int main(int argc, char** argv) {
    const bool hashing = argc > 1 && std::string(argv[1]) == "--sha256";
    if (hashing) {
        --argc;
        ++argv;
    }
    if (argc < 5 || (argc - 3) % 2 != 0) {
        std::fprintf(stderr, "usage: bench_wininet [--sha256] DIR CONNECTIONS URL SIZE [URL SIZE]...\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int connections = std::atoi(argv[2]);
    std::vector<Range> ranges;
    unsigned long long total = 0;
    for (int i = 3; i + 1 < argc; i += 2) {
        char host[256] = {}, path[2048] = {};
        URL_COMPONENTSA parts = {};
        parts.dwStructSize = sizeof parts;
        parts.lpszHostName = host;
        parts.dwHostNameLength = sizeof host;
        parts.lpszUrlPath = path;
        parts.dwUrlPathLength = sizeof path;
        if (!InternetCrackUrlA(argv[i], 0, 0, &parts)) return 2;
        const unsigned long long size = std::strtoull(argv[i + 1], nullptr, 10);
        total += size;
        const std::string pathText = path;
        const std::string file = folder + "\\" + pathText.substr(pathText.rfind('/') + 1);
        const unsigned long long step = (size + connections - 1) / connections;
        for (int c = 0; c < connections && c * step < size; ++c) {
            Range range;
            range.host = host;
            range.path = pathText;
            range.file = file;
            range.port = parts.nPort;
            range.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
            range.first = c * step;
            range.last = std::min(size, (c + 1) * step) - 1;
            range.whole = connections == 1;
            range.hash = hashing;
            ranges.push_back(range);
        }
    }
    HINTERNET internet = InternetOpenA("bench_wininet", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (!internet) return 1;
    // As many connections to one server as asked for (WinINet's default limit is lower).
    DWORD perServer = static_cast<DWORD>(ranges.size());
    InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &perServer, sizeof perServer);
    InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER, &perServer, sizeof perServer);
    // The first TLS connection's set-up (the root store, the handshake) outside the figure, as the
    // downloader's files phase comes after its configuration document: the first byte of the first file.
    Range warm = ranges.front();
    warm.first = warm.last = 0;
    warm.whole = false;
    warm.file = folder + "\\warm-up.part";
    fetch(internet, warm);
    DeleteFileA(warm.file.c_str());
    const double start = now();
    std::vector<std::thread> threads;
    for (Range& range : ranges) threads.emplace_back([internet, &range] { fetch(internet, range); });
    for (std::thread& thread : threads) thread.join();
    const double seconds = now() - start;
    InternetCloseHandle(internet);
    for (const Range& range : ranges) {
        if (!range.ok) {
            std::fprintf(stderr, "%s bytes %llu-%llu: %s\n", range.path.c_str(), range.first, range.last,
                         range.error.c_str());
            return 1;
        }
    }
    std::printf("files=%d bytes=%llu seconds=%.6f\n", (argc - 3) / 2, total, seconds);
    return 0;
}
