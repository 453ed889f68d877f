#pragma once

#include <string>

#include "LzmaAloneDecoder.h"

class HeldFile;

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
// Two calls must not share a work directory at the same time.
// With `decoded` holding a file (the package's content, decoded from the same bytes and held by its
// writer with its digest: see ArrivingDecode), that file takes the package's place as "msi.tmp"
// would, and no decoding happens; `decoded` is let go either way.
bool ExtraUnCompression(const std::string& workDirectory, HeldFile& package, HeldFile* decoded = nullptr);

// Decodes the stream `read` gives into a new file `outputPath` and returns it held by its writer,
// with the SHA-256 text of the bytes written. Throws MrxError<SysError> when the file cannot be made,
// lzma::DecodeError, or what `read` throws; the new file is then deleted.
HeldFile DecodeToNewFile(const lzma::ReadFunction& read, const std::string& outputPath);
