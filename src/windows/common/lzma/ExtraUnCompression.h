#pragma once

#include <string>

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
bool ExtraUnCompression(const std::string& workDirectory, HeldFile& package);
