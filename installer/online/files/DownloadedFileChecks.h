#pragma once

// The checks a downloaded package passes before it is used: its digest against the expected one, then
// its un-compression in place. A failure is told to the user through the message and to the pings
// through the process-wide last check error.

#include <string>

#include "InstallerFiles.h"

class HeldFile;
struct DecodedFile;

// The process-wide last check error: which post-download check failed last. Read by the failure ping.
enum CheckError : int {
    kCheckErrorNone = 0,
    kCheckErrorMissing = 900,     // the downloaded file does not exist
    kCheckErrorCorrupt = 901,     // its digest differs from the expected one
    kCheckErrorUncompress = 904,  // it could not be un-compressed
};
int GetLastCheckError() noexcept;
void SetLastCheckError(int error) noexcept;

// Whether the entry's file exists and its SHA-256 text equals the entry's checksum (an entry without
// a checksum never matches). On failure `message`, when given, receives "File %s does not exist." or
// "Downloaded File %s is corrupt." with the local path, and the last check error becomes 900 or 901.
// With `hold` given, a file that matched stays held in it (see HeldFile), so that the bytes checked are
// the bytes used; otherwise `hold` is released. When `hold` already holds the entry's file with the
// digest taken as it was written (a download's hold), that digest is compared and nothing is read.
// Throws MrxError<std::logic_error> "NULL file" without an entry, MrxError<SysError> when the file
// exists but cannot be opened or hashed.
bool IsFileDownloaded(const FileEntry* file, std::string* message, HeldFile* hold = nullptr);

// Replaces the entry's LZMA-compressed file by its content (ExtraUnCompression in the file's folder).
// `hold` is the file's hold from its digest check; when it holds nothing, the file is held here first.
// On success `hold` holds the un-compressed file. On failure `message`, when given, receives
// "Uncompression of downloaded file failed.", the last check error becomes 904, a coder program
// "LZMA_EXE" left in the folder is deleted, and `hold` is released.
// `decoded`, when it holds a file, is the content already decoded from the bytes `hold` holds (see
// ExtraUnCompression); it is let go either way.
// Throws MrxError<std::logic_error> "NULL file" without an entry; nothing else.
bool UncompressDownloadedFile(const FileEntry* file, std::string* message, HeldFile& hold,
                              DecodedFile* decoded = nullptr);
