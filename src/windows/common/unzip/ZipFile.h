#pragma once

#include <string>

struct ZipArchive;

// One open zip archive, shared with every other ZipFile of the same path. Not copyable; usable from
// one thread at a time (the archive layer beneath is thread-safe).
class ZipFile {
  public:
    // Opens `path` (UTF-8). Throws MrxError<std::runtime_error>
    // "ZIP_Open(<path>) failed. Error: <Zip file open error|unknown>".
    explicit ZipFile(const std::string& path);
    ~ZipFile();
    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    // The bytes of entry `entryName` unchanged (taken to be UTF-8 text); a directory's name may be given
    // without its "/". Throws MrxError<std::runtime_error> for an entry that is not there, a directory,
    // an entry too large for memory (one that claims more than 64 MiB, once its data is found to lie
    // within the archive), or data that cannot be read or inflated.
    std::string extractEntryAsUtf8String(const std::string& entryName) const;

  private:
    ZipArchive* archive_;
    bool holdsReference_;
};
