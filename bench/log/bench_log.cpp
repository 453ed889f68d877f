// What one log record costs in this Wine: the real logger beside the platform's floor (open for
// appending, one write, close), and each step the logger adds to that floor timed alone.
//
//   bench_log DIR RECORDS ROUNDS
//
// Every side writes RECORDS records of the same text into a file of its own under DIR (emptied before
// each side), ROUNDS times, the sides' order reversed every other round so that load elsewhere on the
// machine falls on all of them alike. Prints one line per side:
//   <side> us_per_record=<median of the rounds> min=<fastest round> max=<slowest round>
// Exit 0 when every side ran, 1 when a file could not be made (described on stderr), 2 for wrong
// arguments.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "log/LogPlatform.h"
#include "log/Logger.h"

#include "BenchClock.h"

namespace {

using bench::now;

// A record as long as a typical one of a silent installation.
const char* const kMessage =
    "Downloading [https://localhost/qvm/runtime-8u65-windows-i586.lzma] into the work folder";

HANDLE openFloor(const std::string& path) {
    return CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The log's own open: what the logger asks for, so that the steps below are timed on the same handle.
HANDLE openAsTheLogger(const std::string& path) {
    return CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

std::string finalPathOf(HANDLE handle) {
    char buffer[MAX_PATH * 4] = {};
    const DWORD length =
        GetFinalPathNameByHandleA(handle, buffer, sizeof(buffer), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return length == 0 || length >= sizeof(buffer) ? std::string() : std::string(buffer, length);
}

struct Side {
    const char* name;
    // Writes `records` records to `path` (or asks what the step asks as often); false on a failure.
    std::function<bool(const std::string& path, int records)> run;
    std::vector<double> perRecord;  // microseconds, one per round
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_log DIR RECORDS ROUNDS\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int records = std::atoi(argv[2]);
    const int rounds = std::atoi(argv[3]);
    if (records <= 0 || rounds <= 0) {
        std::fprintf(stderr, "RECORDS and ROUNDS must be positive\n");
        return 2;
    }
    CreateDirectoryA(dir.c_str(), nullptr);

    const std::string lf = Logger::formatRecord(
        logplatform::now(), Logger::processName(), logplatform::processId(), logplatform::threadId(),
        "InstallerDownloader", 179, "InstallerDownloader::start", LogLevel::Info, kMessage);
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }

    std::vector<Side> sides;
    // The real logger, record text and all.
    sides.push_back({"logger",
                     [&](const std::string& path, int n) {
                         const Logger logger(path);
                         for (int i = 0; i < n; ++i) {
                             logger.writeRecord(kMessage, LogLevel::Info, "InstallerDownloader", 179,
                                                "InstallerDownloader::start");
                         }
                         return true;
                     },
                     {}});
    // The platform's floor: the record already in CR LF, one open, one write, one close.
    sides.push_back({"floor",
                     [&](const std::string& path, int n) {
                         for (int i = 0; i < n; ++i) {
                             const HANDLE file = openFloor(path);
                             if (file == INVALID_HANDLE_VALUE) return false;
                             DWORD written = 0;
                             WriteFile(file, crlf.data(), static_cast<DWORD>(crlf.size()), &written, nullptr);
                             CloseHandle(file);
                         }
                         return true;
                     },
                     {}});
    // The floor with the logger's open (reparse points not followed, attributes readable).
    sides.push_back({"floor_logger_open",
                     [&](const std::string& path, int n) {
                         for (int i = 0; i < n; ++i) {
                             const HANDLE file = openAsTheLogger(path);
                             if (file == INVALID_HANDLE_VALUE) return false;
                             DWORD written = 0;
                             WriteFile(file, crlf.data(), static_cast<DWORD>(crlf.size()), &written, nullptr);
                             CloseHandle(file);
                         }
                         return true;
                     },
                     {}});
    // The floor written through the C runtime in text mode, which turns LF into CR LF.
    sides.push_back({"floor_crt_text",
                     [&](const std::string& path, int n) {
                         for (int i = 0; i < n; ++i) {
                             const HANDLE file = openAsTheLogger(path);
                             if (file == INVALID_HANDLE_VALUE) return false;
                             const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file),
                                                            _O_WRONLY | _O_APPEND | _O_TEXT);
                             if (fd < 0) {
                                 CloseHandle(file);
                                 return false;
                             }
                             _write(fd, lf.data(), static_cast<unsigned>(lf.size()));
                             _close(fd);
                         }
                         return true;
                     },
                     {}});
    // The steps alone, each asked `n` times.
    sides.push_back({"step_folder_final_path",
                     [&](const std::string&, int n) {
                         for (int i = 0; i < n; ++i) {
                             const HANDLE folder =
                                 CreateFileA(dir.c_str(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
                             if (folder == INVALID_HANDLE_VALUE) return false;
                             if (finalPathOf(folder).empty()) return false;
                             CloseHandle(folder);
                         }
                         return true;
                     },
                     {}});
    sides.push_back({"step_file_final_path",
                     [&](const std::string& path, int n) {
                         const HANDLE file = openAsTheLogger(path);
                         if (file == INVALID_HANDLE_VALUE) return false;
                         bool good = true;
                         for (int i = 0; i < n && good; ++i) good = !finalPathOf(file).empty();
                         CloseHandle(file);
                         return good;
                     },
                     {}});
    sides.push_back({"step_file_information",
                     [&](const std::string& path, int n) {
                         const HANDLE file = openAsTheLogger(path);
                         if (file == INVALID_HANDLE_VALUE) return false;
                         bool good = true;
                         for (int i = 0; i < n && good; ++i) {
                             BY_HANDLE_FILE_INFORMATION information{};
                             good = GetFileInformationByHandle(file, &information) != 0;
                         }
                         CloseHandle(file);
                         return good;
                     },
                     {}});
    // The attributes and the count of names alone, without the volume's serial.
    sides.push_back({"step_attributes_and_names",
                     [&](const std::string& path, int n) {
                         const HANDLE file = openAsTheLogger(path);
                         if (file == INVALID_HANDLE_VALUE) return false;
                         bool good = true;
                         for (int i = 0; i < n && good; ++i) {
                             FILE_ATTRIBUTE_TAG_INFO attributes{};
                             FILE_STANDARD_INFO standard{};
                             good = GetFileInformationByHandleEx(file, FileAttributeTagInfo, &attributes,
                                                                 sizeof(attributes)) &&
                                    GetFileInformationByHandleEx(file, FileStandardInfo, &standard,
                                                                 sizeof(standard));
                         }
                         CloseHandle(file);
                         return good;
                     },
                     {}});
    sides.push_back({"step_format",
                     [&](const std::string&, int n) {
                         std::size_t length = 0;
                         for (int i = 0; i < n; ++i) {
                             length +=
                                 Logger::formatRecord(logplatform::now(), Logger::processName(),
                                                      logplatform::processId(), logplatform::threadId(),
                                                      "InstallerDownloader", 179,
                                                      "InstallerDownloader::start", LogLevel::Info, kMessage)
                                     .size();
                         }
                         return length == static_cast<std::size_t>(n) * lf.size();
                     },
                     {}});

    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            Side& side = sides[round % 2 == 0 ? k : sides.size() - 1 - k];
            const std::string path = dir + "\\" + side.name + ".log";
            DeleteFileA(path.c_str());
            const double start = now();
            if (!side.run(path, records)) {
                std::fprintf(stderr, "%s: could not write [%s] (error %lu)\n", side.name, path.c_str(),
                             GetLastError());
                return 1;
            }
            side.perRecord.push_back((now() - start) * 1e6 / records);
            DeleteFileA(path.c_str());
        }
    }
    for (Side& side : sides) {
        std::vector<double> sorted = side.perRecord;
        std::sort(sorted.begin(), sorted.end());
        std::printf("%s us_per_record=%.2f min=%.2f max=%.2f\n", side.name, sorted[sorted.size() / 2],
                    sorted.front(), sorted.back());
    }
    RemoveDirectoryA(dir.c_str());
    return 0;
}
