#pragma once

// The archive layer of the zip reader: C-style functions over archives that are opened once per path
// and shared by reference count, with a hashed table of the central directory for lookups by name.
// It reads the PKWARE format with its ZIP64 extensions, stored and deflated entries only, and never
// throws: failures are null or false results with a static text in the archive's message.
// Everything read from the file is checked against the file's length before use, so a malformed
// archive fails instead of reading outside the file or the buffers.
// Thread-safe: the list of archives and each archive have their own lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZipFileProxy.h"

struct ZipEntry {
    std::string name;        // the name's bytes; c_str() is the NUL-terminated form
    std::uint32_t time = 0;  // DOS time and date
    std::int64_t size = 0;
    std::int64_t compressedSize = 0;   // 0 for a stored entry
    std::uint32_t crc = 0;             // as recorded; never checked
    std::vector<unsigned char> extra;  // 2-byte little-endian length, then the field; empty when none
    std::string comment;
    bool hasComment = false;
    // Negative: minus the offset of the local header. Positive once resolved: the offset of the data.
    std::int64_t position = 0;
    std::uint16_t flag = 0;

    std::int32_t nameLength() const noexcept { return static_cast<std::int32_t>(name.size()); }
};

struct ZipArchive {
    struct Record {
        std::uint32_t hash;
        std::int32_t next;      // next record of the same bucket, -1 ends the chain
        std::int64_t position;  // of the central header in the file
    };

    std::string name;
    std::int32_t referenceCount = 0;
    zipio::FileHandle file = zipio::kInvalidFile;
    std::int64_t length = 0;
    std::int64_t localBase = 0;  // > 0 when other data precedes the archive
    std::int32_t entryCount = 0;
    std::vector<Record> entries;
    std::vector<std::int32_t> buckets;
    std::string comment;
    std::unique_ptr<ZipEntry> spare;  // the last released entry, for a repeated lookup
    const char* message = nullptr;    // last failure of an operation on this archive
    std::mutex lock;
    ZipArchive* next = nullptr;

    ZipArchive() = default;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();
};

// The name hash of the central directory table: h = 31 * h + byte, bytes taken as signed.
std::uint32_t ZIP_NameHash(const char* name, std::size_t length) noexcept;

// Opens `name` (UTF-8, below 260 bytes) or shares the archive already open under that exact name.
// Null on failure, with *message "Zip file open error" when the file was found unusable (too long a
// name, empty, a bad end record or central directory) and null otherwise. `message` may be null.
ZipArchive* ZIP_Open(const char* name, const char** message);

// Drops one reference; the last one closes and frees the archive.
void ZIP_Release(ZipArchive* zip);

// The entry called `name`, owned by the caller until ZIP_ReleaseEntry, or null. With a length other
// than 0, a name not found is tried once more with "/" appended in place, so the buffer must have room
// for two more bytes than the name. With a length of 0 the name runs to its NUL and no "/" is tried.
ZipEntry* ZIP_FindEntry(ZipArchive* zip, char* name, std::int32_t length);

// Hands the entry back; the archive keeps it as its spare entry and frees the previous one.
void ZIP_ReleaseEntry(ZipArchive* zip, ZipEntry* entry);

// Raw (still compressed) entry data from `position` within the entry: the number of bytes read, 0 for
// a length of 0 or below, -1 on failure with the archive's message set. The caller holds zip->lock.
std::int32_t ZIP_Read(ZipArchive* zip, ZipEntry* entry, std::int64_t position, void* buffer,
                      std::int32_t length);

// Copies the name with its NUL into `nameBuffer` (nameLength() + 1 bytes) and the uncompressed data
// into `data` (entry->size bytes). On success the entry is released; on failure it stays with the
// caller, and "<archive>: <reason>" is written to the standard error stream.
bool ZIP_ReadEntry(ZipArchive* zip, ZipEntry* entry, unsigned char* data, char* nameBuffer);

// Whether the entry's data can be what it claims before a buffer of its size is allocated: the stored
// or compressed bytes must lie within the file, and deflate cannot expand them beyond 1032 times. On
// false the failure is reported as by ZIP_ReadEntry.
bool ZIP_EntryFitsArchive(ZipArchive* zip, ZipEntry* entry);
