// The platform's part of a download alone: WinINet's read loop, as bare as it comes, for the
// downloader's bench to set beside the downloader. No retries, no progress, no hashing, no checks:
// what this program carries is the ceiling of any downloader built on WinINet in this Wine.
//
//   bench_wininet [--sha256 | --floor] DIR CONNECTIONS URL SIZE [URL SIZE]...
//
// Each URL (of SIZE bytes) is fetched into DIR under its last path segment, all files at once, each
// over CONNECTIONS connections (ranges of equal length; 1: one plain request). One InternetOpen for
// the process, one connection handle per file and a request per range, 256 KiB reads written
// straight to the file at the range's offset; the first byte of the first file is fetched before the
// clock starts. With --sha256 each range's bytes also go through CryptoAPI's SHA-256 on the thread that
// read them, between two reads (what hashing costs when nothing overlaps it).
// With --floor each file is read into one buffer of its size, never written during the transfer and
// never copied: CONNECTIONS reader threads take pieces in order (as the bench's downloader does: a
// first piece of 1 MiB, then its share of what is left, at most 4 MiB, at least 256 KiB; one plain
// request on one connection), each over a request of its own on its kept-alive connection, and read
// them straight to their place in the buffer; one more thread hashes the file with CryptoAPI's
// SHA-256 in order, each read's bytes as soon as the bytes before them are in. The clock stops at the digest;
// the buffer is then written to the file, unmeasured, for the caller's comparison. That is the ceiling of any
// downloader on this platform that must answer one SHA-256 of the file. Prints one line:
//   files=<n> bytes=<sum> seconds=<first request to last byte (--floor: to the last digest)>
// and with --floor also, per file in order, sha256_<i>=<hex> and the hashing thread's time
// hash_seconds_<i> (in CryptHashData) and wait_seconds_<i> (waiting for bytes).
// Exit 0 when every byte arrived, 1 on a failure (described on stderr), 2 for wrong arguments.
#include <windows.h>
#include <wincrypt.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchClock.h"

namespace {

using bench::now;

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

// --floor: one file in one buffer, pieces read straight to their place, one thread hashing in order.
struct FloorPiece {
    unsigned long long first = 0, length = 0;
    std::atomic<unsigned long long> done{0};  // read from `first` on, published after each read
};

struct FloorFile {
    std::string host, path, file;
    INTERNET_PORT port = 0;
    bool secure = false;
    unsigned long long size = 0;
    bool whole = false;  // one plain request for the whole file
    std::vector<char> buffer;
    std::vector<FloorPiece> pieces;
    std::atomic<std::size_t> next{0};  // the first piece no reader has taken
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable arrived;
    std::mutex errorLock;
    std::string error;
    std::string digest;
    double hashSeconds = 0, waitSeconds = 0;

    FloorFile(unsigned long long bytes, int connections)
        : size(bytes), whole(connections == 1), buffer(bytes), pieces(countPieces(bytes, connections)) {
        // The downloader's pieces as the bench's downloader takes them: a first piece of 1 MiB (what it
        // asks for before it splits a file), then each taker's share of what is left, at most 4 MiB and
        // at least 256 KiB. What is left after each take does not depend on who takes, so the pieces
        // are known before the transfer.
        unsigned long long at = 0;
        for (FloorPiece& piece : pieces) {
            piece.first = at;
            piece.length = pieceAt(at, bytes, connections);
            at += piece.length;
        }
    }
    static unsigned long long pieceAt(unsigned long long at, unsigned long long size, int connections) {
        const unsigned long long left = size - at;
        if (connections == 1) return left;
        if (at == 0) return std::min<unsigned long long>(left, 1 << 20);
        const unsigned long long share = (left + connections - 1) / connections;
        return std::min(
            left, std::max<unsigned long long>(256 << 10, std::min<unsigned long long>(4 << 20, share)));
    }
    static std::size_t countPieces(unsigned long long bytes, int connections) {
        std::size_t count = 0;
        for (unsigned long long at = 0; at < bytes; at += pieceAt(at, bytes, connections)) ++count;
        return count;
    }
    void fail(const std::string& what) {
        {
            std::lock_guard<std::mutex> guard(errorLock);
            if (error.empty()) error = what;
        }
        failed = true;
        std::lock_guard<std::mutex> guard(mutex);
        arrived.notify_all();
    }
};

void readPieces(HINTERNET internet, FloorFile& file, DWORD readSize) {
    HINTERNET session = InternetConnectA(internet, file.host.c_str(), file.port, nullptr, nullptr,
                                         INTERNET_SERVICE_HTTP, 0, 0);
    if (!session) return file.fail("InternetConnect failed: " + std::to_string(GetLastError()));
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION;
    if (file.secure) flags |= INTERNET_FLAG_SECURE;
    for (std::size_t index; !file.failed && (index = file.next++) < file.pieces.size();) {
        FloorPiece& piece = file.pieces[index];
        HINTERNET request =
            HttpOpenRequestA(session, "GET", file.path.c_str(), nullptr, nullptr, nullptr, flags, 0);
        std::string header;
        if (!file.whole) {
            header = "Range: bytes=" + std::to_string(piece.first) + "-" +
                     std::to_string(piece.first + piece.length - 1) + "\r\n";
        }
        if (!request || !HttpSendRequestA(request, header.empty() ? nullptr : header.c_str(),
                                          static_cast<DWORD>(header.size()), nullptr, 0)) {
            file.fail("request failed: " + std::to_string(GetLastError()));
            if (request) InternetCloseHandle(request);
            break;
        }
        unsigned long long got = 0;
        DWORD read = 0;
        while (got < piece.length &&
               InternetReadFile(
                   request, file.buffer.data() + piece.first + got,
                   static_cast<DWORD>(std::min<unsigned long long>(readSize, piece.length - got)), &read) &&
               read > 0) {
            got += read;
            piece.done.store(got, std::memory_order_release);
            std::lock_guard<std::mutex> guard(file.mutex);
            file.arrived.notify_all();
        }
        InternetCloseHandle(request);
        if (got != piece.length) {
            file.fail("short: " + std::to_string(got) + " bytes at " + std::to_string(piece.first));
            break;
        }
    }
    InternetCloseHandle(session);
}

void hashInOrder(FloorFile& file) {
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) ||
        !CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
        if (provider) CryptReleaseContext(provider, 0);
        return file.fail("CryptoAPI failed: " + std::to_string(GetLastError()));
    }
    for (FloorPiece& piece : file.pieces) {
        unsigned long long hashed = 0;
        while (hashed < piece.length && !file.failed) {
            unsigned long long done = piece.done.load(std::memory_order_acquire);
            if (done == hashed) {
                const double waitStart = now();
                std::unique_lock<std::mutex> lock(file.mutex);
                file.arrived.wait(lock, [&] {
                    return file.failed || (done = piece.done.load(std::memory_order_acquire)) > hashed;
                });
                file.waitSeconds += now() - waitStart;
                if (file.failed) break;
            }
            const double hashStart = now();
            CryptHashData(hash, reinterpret_cast<const BYTE*>(file.buffer.data() + piece.first + hashed),
                          static_cast<DWORD>(done - hashed), 0);
            file.hashSeconds += now() - hashStart;
            hashed = done;
        }
    }
    BYTE value[32];
    DWORD length = sizeof value;
    if (!file.failed && CryptGetHashParam(hash, HP_HASHVAL, value, &length, 0)) {
        static const char digits[] = "0123456789abcdef";
        for (DWORD i = 0; i < length; ++i) {
            file.digest += digits[value[i] >> 4];
            file.digest += digits[value[i] & 15];
        }
    }
    CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
}

void writeWhole(FloorFile& file) {
    HANDLE out = CreateFileA(file.file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (out == INVALID_HANDLE_VALUE ||
        !WriteFile(out, file.buffer.data(), static_cast<DWORD>(file.size), &written, nullptr) ||
        written != file.size) {
        file.fail("writing " + file.file + " failed: " + std::to_string(GetLastError()));
    }
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
}

}  // namespace

int main(int argc, char** argv) {
    const bool hashing = argc > 1 && std::string(argv[1]) == "--sha256";
    const bool inOneBuffer = argc > 1 && std::string(argv[1]) == "--floor";
    if (hashing || inOneBuffer) {
        --argc;
        ++argv;
    }
    if (argc < 5 || (argc - 3) % 2 != 0 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr,
                     "usage: bench_wininet [--sha256 | --floor] DIR CONNECTIONS URL SIZE [URL SIZE]...\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int connections = std::atoi(argv[2]);
    std::vector<Range> ranges;
    std::vector<std::unique_ptr<FloorFile>> floors;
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
        if (inOneBuffer) {
            floors.push_back(std::make_unique<FloorFile>(size, connections));
            FloorFile& whole = *floors.back();
            whole.host = host;
            whole.path = pathText;
            whole.file = file;
            whole.port = parts.nPort;
            whole.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
        }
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
    if (inOneBuffer) {
        for (auto& file : floors) {
            FloorFile& whole = *file;
            threads.emplace_back([&whole] { hashInOrder(whole); });
            for (int c = 0; c < connections; ++c) {
                threads.emplace_back([internet, &whole] { readPieces(internet, whole, 256 << 10); });
            }
        }
    } else {
        for (Range& range : ranges) threads.emplace_back([internet, &range] { fetch(internet, range); });
    }
    for (std::thread& thread : threads) thread.join();
    const double seconds = now() - start;
    InternetCloseHandle(internet);
    if (inOneBuffer) {
        std::string figures;
        for (std::size_t i = 0; i < floors.size(); ++i) {
            FloorFile& file = *floors[i];
            if (!file.failed) writeWhole(file);
            if (file.failed) {
                std::fprintf(stderr, "%s: %s\n", file.path.c_str(), file.error.c_str());
                return 1;
            }
            char line[160];
            std::snprintf(line, sizeof line, " sha256_%zu=%s hash_seconds_%zu=%.6f wait_seconds_%zu=%.6f", i,
                          file.digest.c_str(), i, file.hashSeconds, i, file.waitSeconds);
            figures += line;
        }
        std::printf("files=%d bytes=%llu seconds=%.6f%s\n", (argc - 3) / 2, total, seconds, figures.c_str());
        return 0;
    }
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
