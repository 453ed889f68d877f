#pragma once

// The distribution site of the connection tests (net_site.py, started as a ctest fixture): its
// addresses, the pattern of its served files, and the records it keeps of the requests it answered.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace nettest {

// A Linux path as this Wine shows it (drive Z: maps the Linux root).
inline std::string fromHostPath(const std::string& path) {
    std::string windows = "Z:" + path;
    for (char& c : windows) {
        if (c == '/') c = '\\';
    }
    return windows;
}

inline std::string siteFolder() {
    const char* folder = std::getenv("QUILL_NET_SITE");
    return folder ? fromHostPath(folder) : std::string();
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The string value of the first `"name": "value"` pair in a JSON line (values without quotes or escapes).
inline std::string jsonField(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\": \"";
    const std::size_t start = line.find(key);
    if (start == std::string::npos) return std::string();
    const std::size_t from = start + key.size();
    const std::size_t end = line.find('"', from);
    return end == std::string::npos ? std::string() : line.substr(from, end - from);
}

struct Site {
    std::string https;  // "https://localhost:<port>"
    std::string http;   // "http://localhost:<port>"
    std::string httpsPort;
};

inline const Site& site() {
    static const Site address = [] {
        const std::string text = readFile(siteFolder() + "\\address.json");
        Site result{jsonField(text, "https"), jsonField(text, "http"), std::string()};
        const std::size_t colon = result.https.rfind(':');
        if (colon != std::string::npos) result.httpsPort = result.https.substr(colon + 1);
        return result;
    }();
    return address;
}

inline bool siteAvailable() { return !site().https.empty() && !site().http.empty(); }

inline std::string https(const std::string& path) { return site().https + path; }
inline std::string http(const std::string& path) { return site().http + path; }

// The content of every served file: byte i is (i * 7 + 3) % 251.
inline std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 251);
    return bytes;
}

// A text unique in this run, to find one's own request among the site's records.
inline std::string marker(const std::string& name) {
    static std::atomic<int> counter{0};
    return name + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

// The site's record (one JSON line) of the first request in `log` that contains `needle`; "" when none
// arrived within a few seconds (the site writes it just after it answered).
inline std::string findRecord(const std::string& log, const std::string& needle) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        std::istringstream lines(readFile(siteFolder() + "\\" + log));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.find(needle) != std::string::npos) return line;
        }
        Sleep(50);
    }
    return std::string();
}

inline std::string requestRecord(const std::string& needle) { return findRecord("requests.jsonl", needle); }
inline std::string pingRecord(const std::string& needle) { return findRecord("pings.jsonl", needle); }

// An address on 127.0.0.1 where a socket is bound but nobody listens, so connecting is refused.
inline std::string refusingAddress() {
    static const std::string address = [] {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return std::string();
        const SOCKET bound = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof(local);
        if (bound == INVALID_SOCKET || bind(bound, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
            getsockname(bound, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
            return std::string();
        }
        // Kept bound for the whole run, so that nobody else takes the port.
        return "localhost:" + std::to_string(ntohs(local.sin_port));
    }();
    return address;
}

}  // namespace nettest
