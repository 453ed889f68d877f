#pragma once

// The checks a downloaded package passes before it is used: its digest against the expected one, then
// its un-compression in place. Each answers what it found: the error for the pings and the message for
// the user.

#include <string>

#include "InstallerFiles.h"

class HeldFile;
struct DecodedFile;

// Why a post-download check failed; the failure ping reports the value.
enum CheckError : int {
    kCheckErrorNone = 0,
    kCheckErrorMissing = 900,     // the downloaded file does not exist
    kCheckErrorCorrupt = 901,     // its digest differs from the expected one
    kCheckErrorUncompress = 904,  // it could not be un-compressed
};

// What one check found: kCheckErrorNone and no message when the file passed.
struct CheckResult {
    CheckError error = kCheckErrorNone;
    std::string message;
    bool passed() const noexcept { return error == kCheckErrorNone; }
};

// Whether the entry's file exists and its SHA-256 text equals the entry's checksum (an entry without
// a checksum never matches). A failure answers kCheckErrorMissing with "File %s does not exist." or
// kCheckErrorCorrupt with "Downloaded File %s is corrupt.", with the local path.
// With `hold` given, a file that matched stays held in it (see HeldFile), so that the bytes checked are
// the bytes used; otherwise `hold` is released. When `hold` already holds the entry's file with the
// digest taken as it was written (a download's hold), that digest is compared and nothing is read.
// Throws MrxError<std::logic_error> "NULL file" without an entry, MrxError<SysError> when the file
// exists but cannot be opened or hashed.
CheckResult IsFileDownloaded(const FileEntry* file, HeldFile* hold = nullptr);

// Replaces the entry's LZMA-compressed file by its content (ExtraUnCompression in the file's folder).
// `hold` is the file's hold from its digest check; when it holds nothing, the file is held here first.
// On success `hold` holds the un-compressed file. A failure answers kCheckErrorUncompress with
// "Uncompression of downloaded file failed.", deletes a coder program "LZMA_EXE" left in the folder
// and releases `hold`.
// `decoded`, when it holds a file, is the content already decoded from the bytes `hold` holds (see
// ExtraUnCompression); it is let go either way.
// Throws MrxError<std::logic_error> "NULL file" without an entry; nothing else.
CheckResult UncompressDownloadedFile(const FileEntry* file, HeldFile& hold, DecodedFile* decoded = nullptr);
