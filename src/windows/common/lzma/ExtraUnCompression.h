#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/HeldFile.h"
#include "LzmaAloneDecoder.h"

// A file just decoded, held by its writer (see HeldFile::adopt) with the SHA-256 text of its bytes, and
// the SHA-256 texts of its regions of kRegionSize bytes in order (the last one may be shorter): once the
// writer's hold has given way to a reader's, the regions are read back and compared in parallel.
struct DecodedFile {
    static constexpr std::size_t kRegionSize = 1 << 22;
    HeldFile file;
    std::uint64_t size = 0;
    std::vector<std::string> regions;
};

// Replaces a downloaded LZMA "alone" package by its un-compressed content, decoding in-process: no
// program is written to or started from the work directory.
//
// `package` is the package's hold (see HeldFile), taken when its digest was checked or kept since its
// download. The decoder reads through it; the content is written to <work directory>\msi.tmp (a
// leftover one is deleted first) through a handle that holds it from its creation, the package
// deleted through its hold, and "msi.tmp" renamed to the package's path through its own handle. On
// success `package` holds the un-compressed file for reading, carrying the digest of what was decoded,
// after its bytes were read back through the new hold and found equal to it, so that nothing slipped
// in while the writer's hold gave way to the reader's; true is returned.
// On failure "msi.tmp" is removed, false is returned and `package` is released: the compressed
// package is left in place, except when the failure came after it was deleted. Never throws.
// The read-back compares the regions' digests taken as the content was written, several regions at a
// time; the package's digest is the one taken then.
// Two calls must not share a work directory at the same time.
// With `decoded` holding a file (the package's content, decoded from the same bytes: see
// ArrivingDecode), that file takes the package's place as "msi.tmp" would, and no decoding happens;
// `decoded` is let go either way.
bool ExtraUnCompression(const std::string& workDirectory, HeldFile& package, DecodedFile* decoded = nullptr);

// Decodes the stream `read` gives into a new file `outputPath` and returns it held by its writer, with
// its digests. Throws MrxError<SysError> when the file cannot be made, lzma::DecodeError, or what
// `read` throws; the new file is then deleted.
DecodedFile DecodeToNewFile(const lzma::ReadFunction& read, const std::string& outputPath);
