#pragma once

#include <cstddef>
#include <string>

#include "settings/FileName.h"

namespace settings_impl {

// What the library needs from the operating system. The Windows build installs the real one; tests
// install their own. Paths passed in are canonical FileNames or UTF-8 folder texts made from them.
class IPlatform {
  public:
    enum class ReadStatus { kOk, kOpenFailed, kReadError };
    enum class WriteStatus { kOk, kOpenFailed, kShortWrite };

    virtual ~IPlatform() = default;

    // The process's current directory in UTF-8 (settings::Exception 200 when it cannot be had).
    virtual std::string currentDirectory() const = 0;
    // The per-machine common application data folder in UTF-8 (settings::Exception 200 when unknown).
    virtual std::string commonDataFolder() const = 0;

    // Opens the file for reading without line-end translation and reads at most `limit` bytes in one
    // request into `bytes`.
    virtual ReadStatus readFile(const FileName& file, std::size_t limit, std::string& bytes) const = 0;
    // True when the file can be opened for reading.
    virtual bool fileExists(const FileName& file) const = 0;
    // Creates the folder unless it exists; false on any other failure.
    virtual bool createFolder(const std::string& folder) const = 0;
    // Truncates an existing file and writes `bytes` in one call, keeping the file's security settings.
    virtual WriteStatus rewriteFile(const FileName& file, const std::string& bytes) const = 0;
    // Creates a file that must not exist yet, without sharing, readable by everyone and writable by
    // administrators only, and writes `bytes` in one call.
    virtual WriteStatus createFile(const FileName& file, const std::string& bytes) const = 0;
};

// The process-wide platform (none until one is installed: every use then fails with 200).
void setPlatform(const IPlatform* platform);
const IPlatform& platform();

}  // namespace settings_impl
