/*
 * Replaces the operating system behind the settings library with containers that a test can fill
 * and inspect. ScopedFakePlatform registers its fake through setPlatform, so library calls made
 * during its lifetime land in these methods. Reads and writes look files up by the text of
 * FileName::utf8, and the public switches are checked before any stored bytes are changed.
 */
#pragma once

#include <map>
#include <set>
#include <string>

#include "settings/Platform.h"

// An in-memory file system for the settings library: files by canonical path, folders, and the
// failures a test asks for.
class FakePlatform : public settings_impl::IPlatform {
  public:
    struct File {
        std::string bytes;
        bool createdNew = false;  // made by createFile (restrictive security), not rewritten
    };

    std::string currentFolder = "C:\\work";
    std::string commonData = "C:\\ProgramData";
    bool failReads = false;
    bool shortWrites = false;
    std::set<std::string> readOnlyFiles;  // rewrite/create fails to open
    std::set<std::string> unmakeableFolders;
    // Mutable because the interface declares its writing methods const.
    mutable std::map<std::string, File> files;
    mutable std::set<std::string> folders;
    mutable std::size_t lastReadLimit = 0;

    std::string currentDirectory() const override { return currentFolder; }
    std::string commonDataFolder() const override { return commonData; }

    ReadStatus readFile(const settings_impl::FileName& file, std::size_t limit,
                        std::string& bytes) const override {
        // Recorded before any check, so a failing read also shows the limit it was given.
        lastReadLimit = limit;
        const auto found = files.find(file.utf8());
        if (found == files.end()) return ReadStatus::kOpenFailed;
        if (failReads) return ReadStatus::kReadError;
        // A longer file is cut to exactly limit bytes and still reports kOk; the caller can only
        // tell from the length.
        bytes = found->second.bytes.substr(0, limit);
        return ReadStatus::kOk;
    }
    bool fileExists(const settings_impl::FileName& file) const override {
        return files.count(file.utf8()) != 0;
    }
    bool createFolder(const std::string& folder) const override {
        if (unmakeableFolders.count(folder)) return false;
        folders.insert(folder);
        return true;
    }
    WriteStatus rewriteFile(const settings_impl::FileName& file, const std::string& bytes) const override {
        if (readOnlyFiles.count(file.utf8())) return WriteStatus::kOpenFailed;
        if (shortWrites) return WriteStatus::kShortWrite;
        // Only the bytes change, so createdNew keeps its value; an absent file is added with the
        // flag false.
        files[file.utf8()].bytes = bytes;
        return WriteStatus::kOk;
    }
    WriteStatus createFile(const settings_impl::FileName& file, const std::string& bytes) const override {
        if (readOnlyFiles.count(file.utf8()) || files.count(file.utf8())) return WriteStatus::kOpenFailed;
        if (shortWrites) return WriteStatus::kShortWrite;
        files[file.utf8()] = File{bytes, true};
        return WriteStatus::kOk;
    }
};

// Installs a fresh fake for the lifetime of a test.
class ScopedFakePlatform {
  public:
    ScopedFakePlatform() { settings_impl::setPlatform(&fake); }
    // Runs before fake is destroyed, so the library is not left pointing at a dead object.
    ~ScopedFakePlatform() { settings_impl::setPlatform(nullptr); }
    FakePlatform fake;
};
